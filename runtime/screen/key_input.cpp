#include "runtime/screen/key_input.h"

#include <time.h>

#include <vector>

#include "platform/terminal/host_signals.h"
#include "platform/machine/keys.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/screen_state.h"

namespace rt {

namespace {

// The break key's pause: the continue prompt with "paused..."; returns when the user goes on.
void break_pause() { continue_prompt("paused...", true); }

// How often check_break() asks the console for keys typed since. Asking presents the screen
// and polls the terminal; a report writes hundreds of thousands of lines a second, each with a
// check, while the user only needs the break key noticed within a fraction of a second.
constexpr int64_t kKeyPollMs = 5;

// Milliseconds of the system's coarse monotonic clock: read without a system call and at a
// few nanoseconds a time, fine enough for the interval above.
int64_t coarse_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

uint16_t read_keystroke(int timeout_ms) {
  ScreenState& s = screen_state();
  for (;;) {
    if (!s.stuffed.empty()) {
      uint16_t ks = s.stuffed.front();
      s.stuffed.pop_front();
      return ks;
    }
    uint16_t ks = 0;
    try {
      ks = pc::the().read_key(timeout_ms);
    } catch (const pc::HostHangup& hangup) {
      host_hangup(hangup.signal);
    }
    if (ks == pc::keys::kAltC && s.break_key) {
      break_pause();
      continue;
    }
    return ks;
  }
}

void check_break() {
  if (!pc::booted()) return;
  if (pc::host_end_requested()) host_hangup(pc::host_end_signal());
  pc::PC& machine = pc::the();
  // Keys already in the keyboard buffer are looked at every time; the console is asked for
  // new ones at most every kKeyPollMs.
  if (!machine.keyboard().has_key()) {
    ScreenState& s = screen_state();
    const int64_t now = coarse_ms();
    if (s.last_key_poll_ms >= 0 && now >= s.last_key_poll_ms && now - s.last_key_poll_ms < kKeyPollMs) return;
    s.last_key_poll_ms = now;
  }
  bool waiting = false;
  try {
    waiting = machine.key_ready();
  } catch (const pc::HostHangup& hangup) {
    host_hangup(hangup.signal);
  }
  if (!waiting) return;
  pc::Keyboard& kb = machine.keyboard();
  std::vector<uint16_t> typed;
  while (kb.has_key()) typed.push_back(kb.pop());
  bool break_typed = false, pause_typed = false;
  std::vector<uint16_t> keep;
  for (size_t i = 0; i < typed.size(); ++i) {
    if (typed[i] == pc::keys::kAltC && screen_state().break_key && !break_typed) {
      break_typed = true;
      continue;
    }
    // Ctrl-S pauses only when it is the next key to be read.
    if (i == 0 && typed[i] == pc::keys::kCtrlS) {
      pause_typed = true;
      continue;
    }
    keep.push_back(typed[i]);
  }
  for (uint16_t ks : keep) kb.push(ks);
  if (break_typed) {
    break_pause();
  } else if (pause_typed) {
    read_keystroke(-1);
  }
}

void set_break_key(bool on) { screen_state().break_key = on; }

void discard_pending_keys() {
  screen_state().stuffed.clear();
  if (!pc::booted()) return;
  try {
    pc::the().discard_keys();
  } catch (const pc::HostHangup& hangup) {
    host_hangup(hangup.signal);
  }
}

void set_last_key(int code) { screen_state().last_key = code; }

int inkey(double seconds, std::source_location loc) {
  note_line(loc);
  return take_key(seconds);
}

int take_key(double seconds) {
  int timeout_ms = seconds < 0 ? 0 : seconds == 0 ? -1 : int(seconds * 1000 + 0.5);
  if (timeout_ms == 0 && seconds >= 0) timeout_ms = 1;
  uint16_t ks = read_keystroke(timeout_ms);
  if (ks == 0) return 0;
  int code = pc::keys::inkey_code(ks);
  set_last_key(code);
  return code;
}

int last_key() { return screen_state().last_key; }

void keyboard(std::string_view text, std::source_location loc) {
  note_line(loc);
  discard_pending_keys();
  for (unsigned char c : text) screen_state().stuffed.push_back(c == ';' ? pc::keys::kEnter : pc::keys::from_char(c));
}

Value wait_key(std::source_location loc) {
  note_line(loc);
  uint16_t ks = read_keystroke(-1);
  set_last_key(pc::keys::inkey_code(ks));
  const uint8_t ch = uint8_t(ks & 0xFF);
  if (ch >= 0x20) line_output_same_line({Value::chr(std::string(1, char(ch)))}, loc);
  return Value::chr(ch == 0 ? std::string() : std::string(1, char(ch)));
}

}  // namespace rt
