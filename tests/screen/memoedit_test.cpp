// The read-only memo window driven through the headless console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/keys.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/memoedit.h"
#include "runtime/screen/screen.h"
#include "tests/screen/pc_fixture.h"

namespace {

namespace k = pc::keys;

// After booting, the fixture also resets the screen state so that each test starts from a known
// screen.
class MemoeditTest : public chooser_test::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    rt::reset_screen();
  }
  // The window's text on one screen row (columns 3 to 22).
  std::string window_row(int row) const { return console_->row_bytes(row).substr(3, 20); }
};

// Pads to the 20 columns of the memo window.
std::string padded(std::string s) {
  s.resize(20, ' ');
  return s;
}

TEST_F(MemoeditTest, ScrollsThroughTheTextAndEndsOnEscOrCtrlW) {
  std::string text;
  // Twelve lines, each ending in CR LF; the window on rows 15 to 18 shows four at a time.
  for (int i = 1; i <= 12; ++i) text += "line " + std::to_string(i) + "\r\n";
  struct Scenario {
    const char* what;
    std::vector<uint16_t> keys;
    int first_line;  // from 1: the line shown on the window's top row at the end
  };
  const uint16_t ctrl_w = k::from_char(0x17);
  const Scenario scenarios[] = {
      {"Esc at once", {k::kEsc}, 1},
      {"Down twice", {k::kDown, k::kDown, k::kEsc}, 3},
      {"Up at the top stays", {k::kUp, k::kEsc}, 1},
      {"PgDn moves one window", {k::kPgDn, k::kEsc}, 5},
      {"PgDn stops with the last line on the bottom row", {k::kPgDn, k::kPgDn, k::kPgDn, k::kEsc}, 9},
      {"Down at the end stays", {k::kCtrlPgDn, k::kDown, k::kEsc}, 9},
      {"Ctrl-PgDn then Up", {k::kCtrlPgDn, k::kUp, k::kEsc}, 8},
      {"Ctrl-PgDn then PgUp", {k::kCtrlPgDn, k::kPgUp, k::kEsc}, 5},
      {"Ctrl-PgDn then Ctrl-PgUp", {k::kCtrlPgDn, k::kCtrlPgUp, k::kEsc}, 1},
      {"letters change nothing; Ctrl-W ends", {k::from_char('x'), k::kDown, ctrl_w}, 2},
  };
  rt::set_colour("n/w");
  for (const Scenario& s : scenarios) {
    rt::clear_screen();
    for (uint16_t key : s.keys) console_->press(key);
    // The call returns the text unchanged whatever keys were used.
    EXPECT_EQ(rt::MEMOEDIT(text, 15, 3, 18, 22, false), text) << s.what;
    // Every pressed key must be consumed, with none left on the console or in the machine's
    // keyboard buffer.
    EXPECT_EQ(console_->pending() + size_t(pc::the().keyboard().count()), 0u) << s.what;
    // Brings the console's bytes up to date before rows are read back.
    pc::the().refresh();
    for (int r = 0; r < 4; ++r) {
      EXPECT_EQ(window_row(15 + r), padded("line " + std::to_string(s.first_line + r))) << s.what;
      // Each window row carries the "n/w" colour set above.
      EXPECT_EQ(console_->attr(15 + r, 3), 0x70) << s.what;
    }
    // Column 23 and row 19 lie just outside the window and must stay blank.
    EXPECT_EQ(console_->row_bytes(15)[23], ' ') << s.what << ": nothing past the window";
    EXPECT_EQ(console_->row_bytes(19).substr(3, 20), std::string(20, ' ')) << s.what << ": nothing below it";
  }
}

TEST_F(MemoeditTest, WrapsToTheWindowWidthAndShowsAShortTextWithBlankRows) {
  console_->press(k::kEsc);
  // "Twenty letters here:" is exactly 20 characters. The blank after it is dropped at the break,
  // so the second row starts with "then".
  rt::MEMOEDIT("Twenty letters here: then the next words", 15, 3, 18, 22, false);
  pc::the().refresh();
  EXPECT_EQ(window_row(15), padded("Twenty letters here:"));
  EXPECT_EQ(window_row(16), padded("then the next words"));
  EXPECT_EQ(window_row(17), padded(""));
  EXPECT_EQ(window_row(18), padded(""));
}

}  // namespace
