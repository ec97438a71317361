// The console of the tests: keystrokes are queued in by the test, the screen is read back as
// text (code page 437 bytes or UTF-8) and attributes. When the program waits for a key and
// the queue is empty, InputExhausted is thrown so a scenario ends instead of hanging.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/terminal/console.h"
#include "platform/machine/video.h"

namespace pc {

class HeadlessConsole : public Console {
 public:
  explicit HeadlessConsole(bool colour = true) : colour_(colour) {}

  void present(const Video& video) override;
  bool pump(Keyboard& keyboard, int timeout_ms) override;
  bool colour_display() const override { return colour_; }
  void beep() override { ++beeps_; }
  void shutdown() override {}

  // Queues keystrokes (BIOS form, see keys.h); type() queues characters of a text.
  void press(uint16_t keystroke) { pending_.push_back(keystroke); }
  void type(const std::string& text);
  size_t pending() const { return pending_.size(); }
  int beeps() const { return beeps_; }
  int presents() const { return presents_; }

  // The screen as last presented: row text as code page 437 bytes or UTF-8, attributes.
  std::string row_bytes(int row) const;
  std::string row_text(int row) const;
  uint8_t attr(int row, int col) const { return screen_[(row * kCols + col) * 2 + 1]; }
  std::string screen_text() const;  // all 25 rows as UTF-8, each followed by '\n'

 private:
  bool colour_;
  std::deque<uint16_t> pending_;
  std::vector<uint8_t> screen_ = std::vector<uint8_t>(kPageBytes, 0);
  int beeps_ = 0;
  int presents_ = 0;
};

}  // namespace pc
