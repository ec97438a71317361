/*
 * A console that draws nothing and reads keys one byte at a time from standard input.
 * keys::from_char turns each byte into a keystroke for the keyboard, and a beep is the BEL
 * character on standard output.
 */
#include "platform/terminal/stdio_console.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"

namespace pc {

namespace {

class StdioConsole : public Console {
 public:
  void present(const Video&) override {}
  bool pump(Keyboard& keyboard, int timeout_ms) override {
    if (keyboard.has_key()) return true;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // A timeout, a poll error, or readiness without POLLIN (a hangup alone) all count as no key.
    if (::poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return false;
    unsigned char c = 0;
    if (::read(STDIN_FILENO, &c, 1) != 1) return false;
    keyboard.push(keys::from_char(c));
    return true;
  }
  // Only a terminal: a file at its end reads as ready for ever.
  int input_fd() const override { return ::isatty(STDIN_FILENO) ? STDIN_FILENO : -1; }
  bool colour_display() const override { return true; }
  void beep() override {
    std::fputc('\a', stdout);
    std::fflush(stdout);
  }
  void shutdown() override { std::fflush(stdout); }
};

}  // namespace

std::unique_ptr<Console> make_stdio_console() { return std::make_unique<StdioConsole>(); }

}  // namespace pc
