/*
 * Stands in for a terminal in tests. present copies the whole video page as a snapshot, and pump
 * feeds the queued keystrokes into the BIOS buffer. The row readers take the character bytes at
 * even offsets of that snapshot.
 */
#include "platform/terminal/headless_console.h"

#include <cstring>

#include "platform/terminal/cp437.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"

namespace pc {

void HeadlessConsole::present(const Video& video) {
  std::memcpy(screen_.data(), video.page(), kPageBytes);
  ++presents_;
}

bool HeadlessConsole::pump(Keyboard& keyboard, int timeout_ms) {
  while (!pending_.empty() && keyboard.push(pending_.front())) pending_.pop_front();
  if (keyboard.has_key()) return true;
  // A negative timeout means the program would wait forever, so an empty queue ends the scenario.
  if (timeout_ms < 0) throw InputExhausted();
  return false;
}

void HeadlessConsole::type(const std::string& text) {
  for (unsigned char c : text) press(keys::from_char(c));
}

std::string HeadlessConsole::row_bytes(int row) const {
  std::string s;
  for (int c = 0; c < kCols; ++c) s += char(screen_[(row * kCols + c) * 2]);
  return s;
}

std::string HeadlessConsole::row_text(int row) const {
  std::string s;
  for (int c = 0; c < kCols; ++c) s += cp437::to_utf8(screen_[(row * kCols + c) * 2]);
  return s;
}

std::string HeadlessConsole::screen_text() const {
  std::string s;
  for (int r = 0; r < kRows; ++r) s += row_text(r) + "\n";
  return s;
}

}  // namespace pc
