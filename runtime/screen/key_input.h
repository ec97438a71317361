// The keyboard as the program sees it: key codes (characters by their code; Home 1, PgDn 3,
// Up 5, ... F2 to F10 -1 to -9), the type-ahead, keystrokes stuffed by KEYBOARD, the last key,
// and the break key Alt-C.
//
// Keys are taken first from the stuffed keystrokes, then from the type-ahead; only then does
// the program wait for the user. The break key is noticed whenever keys are read and at each
// check_break(): it shows "paused..." with the continue prompt on row 0, and the program ends
// unless the user answers Y, y, T or t. Ctrl-S, met by check_break(), waits for any key.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include "runtime/expr/value.h"

namespace rt {

// INKEY(): seconds < 0 returns at once (0 when no key waits), 0 waits without limit, n > 0
// waits up to n seconds (0 when none came). A key read becomes the last key.
int inkey(double seconds = 0, std::source_location loc = std::source_location::current());
// The same for callers inside the run-time (expression functions, error procedures): no
// source line is noted.
int take_key(double seconds);
// LASTKEY(): code of the last key read by INKEY(), READ or wait.
int last_key();
// KEYBOARD: drops all pending keys and stuffed keystrokes, then stuffs the characters of the
// text (";" stands for Enter).
void keyboard(std::string_view text, std::source_location loc = std::source_location::current());
// WAIT: waits for a key, echoes a character key through line output, and returns the key as a
// one-character value.
Value wait_key(std::source_location loc = std::source_location::current());

// Looks for the break key (and Ctrl-S) among the keys typed so far. Called at each clear
// screen and line output, and by long operations at each step (record copies). Keys already
// in the keyboard buffer are seen at every call; the console (which then also shows the
// screen) is asked for new keys at most every few milliseconds.
void check_break();
// Break key on (start) or off.
void set_break_key(bool on);

// Drops every key typed but not read (also those the terminal holds and the program has not
// taken in yet), and the stuffed keystrokes.
void discard_pending_keys();

// The next keystroke (BIOS form: scan code << 8 | character), from the stuffed keys, then the
// type-ahead, then waiting (timeout_ms < 0: without limit; otherwise 0 when none came). The
// break key is handled here and never returned. Does not change the last key.
uint16_t read_keystroke(int timeout_ms = -1);
// Sets LASTKEY() (READ records the keys it reads).
void set_last_key(int code);

}  // namespace rt
