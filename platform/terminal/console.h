// The console shows the video page on a display and turns the user's typing into BIOS
// keystrokes. Two kinds exist: the terminal console (ncursesw on the host terminal) and the
// headless console of the tests (keystrokes queued in, screen text read out).
#pragma once

#include <cstdint>
#include <stdexcept>

namespace pc {

class Video;
class Keyboard;

class Console {
 public:
  virtual ~Console() = default;

  // Brings the display up to date with video memory (only changed cells need drawing).
  virtual void present(const Video& video) = 0;
  // Moves keystrokes the user typed into the BIOS keyboard buffer, waiting up to timeout_ms
  // (negative: until one arrives) when none is pending. Returns true when the buffer holds a key.
  virtual bool pump(Keyboard& keyboard, int timeout_ms) = 0;
  // A descriptor that becomes readable when the user types, for a caller that waits on other
  // things too (a child process); -1 when keys come in only through pump.
  virtual int input_fd() const { return -1; }
  // Drops what the user has typed that has not reached the BIOS keyboard buffer yet, taking
  // in without waiting whatever the display holds (the caller empties the BIOS buffer). The
  // headless console's queued keys are typed later, when the program waits, so it drops none.
  virtual void discard_typed() {}
  // True when the display shows colours (the program's ISCOLOR()).
  virtual bool colour_display() const = 0;
  virtual void beep() = 0;
  // Gives the display back in its normal state (idempotent).
  virtual void shutdown() = 0;
};

// Thrown by the headless console when a test's queued keystrokes are used up and the program
// waits for another one: the scenario ends there instead of hanging.
struct InputExhausted : std::runtime_error {
  InputExhausted() : std::runtime_error("headless console: no more keystrokes") {}
};

// Thrown by a key read after the host asked the program to end (SIGTERM, SIGHUP) or the
// terminal went away: the program unwinds to main, closing its tables and files on the way.
// `signal` is the host signal that asked (SIGHUP for a terminal that went away).
struct HostHangup : std::runtime_error {
  explicit HostHangup(int signal_number)
      : std::runtime_error("the host ended the program"), signal(signal_number) {}
  int signal;
};

}  // namespace pc
