// Turns what the host terminal sends into BIOS keystrokes (keys.h).
//
// Curses already knows the key sequences its terminal description lists; the decoder adds
// the ones a description lacks (TERM=screen has no Ctrl+arrows, xterm's entry says ESC O H
// for Home where tmux sends ESC [ 1 ~), finds the modified keys by their capability names
// (kLFT5 ...), since their key numbers differ from one terminal description to the next,
// and reads Alt+letter as an Esc followed by a byte that is already waiting.
//
// Works on the current curses screen (set up by the caller with newterm); reads its input
// from `input_fd` (the descriptor given to newterm) to wait without spinning.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace pc::term {

struct KeyEvent {
  enum Kind {
    kNone,     // nothing came in time
    kKey,      // `keystroke` holds a BIOS keystroke
    kResize,   // the terminal changed its size
    kHangup,   // the terminal is gone or the host asked the program to end
  };
  Kind kind = kNone;
  uint16_t keystroke = 0;
};

// A string capability of the current terminal description ("" when it has none).
std::string capability(const char* name);
// True when the terminal on `fd` (TERM) has at least eight colours; needs no curses screen.
bool description_has_colours(int fd);
// Why the program cannot draw its screen on a terminal of type `term` on `fd`: no such
// terminal description, a printing terminal or a generic type, or one without cursor
// addressing or clearing ("dumb"). "" when the terminal will do. Needs no curses screen and
// writes nothing to the terminal.
std::string undrivable_reason(const std::string& term, int fd);

// Keystroke of a character typed on the terminal (a Unicode code point); 0 when the
// character is no key of the PC (it has no code page 437 byte).
uint16_t keystroke_for_char(char32_t ch);

class KeyDecoder {
 public:
  // Switches the current curses screen into key mode (keypad, short escape delay) and
  // learns the terminal's key codes.
  explicit KeyDecoder(int input_fd, int escape_delay_ms = 20);

  // The next key: waits up to timeout_ms (negative: without limit). Keys curses knows but
  // the PC has not are skipped.
  KeyEvent next(int timeout_ms);

  // The keystroke of a curses key code (KEY_LEFT, a code found by name ...); 0 when none.
  uint16_t keystroke_for_code(int code) const;

 private:
  void learn_standard_keys();
  void learn_named_keys();
  void bind_sequences();
  // Reads one thing without waiting; kNone when nothing is there.
  KeyEvent read_now();

  int fd_;
  bool utf8_;  // the locale's characters are UTF-8 (else one byte per character)
  std::map<int, uint16_t> by_code_;
};

}  // namespace pc::term
