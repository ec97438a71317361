// The text viewer seen from the screen: what the window shows, where the bar is, which keys
// move what and which end the viewer.
#include <string>
#include <vector>

#include "tests/viewer/viewer_fixture.h"

namespace viewer_test {
namespace {

using namespace pc::keys;

// Builds distinct test lines "line N " padded with letters up to `width`; the letter depends on
// both position and N, so neighbouring lines differ beyond their numbers too, and a prefix longer
// than `width` is left unpadded.
std::vector<std::string> numbered_lines(int count, int width = 20) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    while (int(line.size()) < width) line += char('a' + (line.size() + size_t(i)) % 26);
    lines.push_back(line);
  }
  return lines;
}

// Ten lines in the default 24-row window (rows 0 to 23, with default bottom 23): rows 0 to 9 hold
// the lines, rows 10 to 23 stay blank.
TEST_F(ViewerTest, ShortFileShowsFromTheTopWithBlankRowsBelow) {
  const auto lines = numbered_lines(10);
  write_file("TEN.TXT", crlf_lines(lines));
  const Outcome first = view("TEN.TXT", {});
  for (int r = 0; r < 24; ++r)
    EXPECT_EQ(first.rows[size_t(r)], r < 10 ? shown(lines[size_t(r)]) : std::string(80, ' ')) << "row " << r;
  EXPECT_EQ(first.bar_row(), 0);

  // PgDn changes nothing; Down moves only the bar, also over the blank rows.
  const Outcome after = view("TEN.TXT", {kPgDn, kDown, kDown, kDown, kPgDn});
  for (int r = 0; r < 24; ++r) EXPECT_EQ(after.rows[size_t(r)], first.rows[size_t(r)]) << "row " << r;
  EXPECT_EQ(after.bar_row(), 3);
  EXPECT_EQ(after.cursor_row, 3);
}

TEST_F(ViewerTest, OnlyCompleteLinesAreShown) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> rows;  // the rows expected, blanks after them
  };
  // Every case is viewed with Down then Esc, so Esc, the only exit key, must end each run with
  // "\x1b", even for an empty file or one without any line end.
  const std::vector<Case> cases = {
      {"last line without CR LF", "one\r\ntwo\r\nthree", {"one", "two"}},
      {"end-of-file byte after the last line", "one\r\ntwo\r\n\x1a", {"one", "two"}},
      {"empty lines count", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"a lone CR ends a line too", "one\rtwo\r\n", {"one", "two"}},
      {"an LF without CR is a character", "a\nb\r\n", {"a\nb"}},
      {"no line break at all", std::string(300, 'x'), {}},
      {"longer than the piece without a CR", std::string(9000, 'y'), {}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    write_file("F.TXT", c.content);
    const Outcome out = view("F.TXT", {kDown, kEsc});
    ASSERT_TRUE(out.ended) << c.what;
    EXPECT_EQ(out.result, "\x1b") << c.what;
    for (int r = 0; r < 24; ++r) {
      const std::string want = r < int(c.rows.size()) ? shown(c.rows[size_t(r)]) : std::string(80, ' ');
      EXPECT_EQ(out.rows[size_t(r)], want) << c.what << ", row " << r;
    }
  }
}

TEST_F(ViewerTest, ControlBytesShowAsTheirOwnCharacters) {
  // The tab, 01h and 1Ah bytes are compared raw, so the viewer must neither expand the tab nor end
  // the line or the file at 1Ah.
  write_file("TAB.TXT", "a\tb\x01\x1a" "c\r\n");
  const Outcome out = view("TAB.TXT", {});
  EXPECT_EQ(out.rows[0], shown("a\tb\x01\x1a" "c"));
}

TEST_F(ViewerTest, CtrlPgDnShowsTheLastPageAndCtrlPgUpTheFirst) {
  const auto lines = numbered_lines(5000, 30);
  write_file("BIG.TXT", crlf_lines(lines));
  // Checks 24 rows starting at line index `first`, plus the bar row; `what` labels the failure,
  // followed by the row number.
  const auto check_page = [&](const Outcome& out, size_t first, int bar, const char* what) {
    for (int r = 0; r < 24; ++r) EXPECT_EQ(out.rows[size_t(r)], shown(lines[first + size_t(r)])) << what << r;
    EXPECT_EQ(out.bar_row(), bar) << what;
  };
  // 5000 lines: Ctrl+PgDn puts index 4976 on top with the bar on row 23, the last line.
  check_page(view("BIG.TXT", {kCtrlPgDn}), lines.size() - 24, 23, "end ");
  check_page(view("BIG.TXT", {kCtrlPgDn, kPgUp, kCtrlPgUp}), 0, 0, "start ");
  // From the end, Up scrolls back one line at a time once the bar is on the top row.
  std::vector<uint16_t> keys = {kCtrlPgDn};
  // 23 Ups bring the bar from row 23 to row 0, and the 5 left over scroll, so the top becomes 4976
  // - 5 = 4971.
  for (int i = 0; i < 23 + 5; ++i) keys.push_back(kUp);
  check_page(view("BIG.TXT", keys), lines.size() - 24 - 5, 0, "up ");
}

TEST_F(ViewerTest, PagesMoveByTheWindowHeightAndStopAtTheEnds) {
  const auto lines = numbered_lines(3000, 60);  // far more than one piece
  write_file("P.TXT", crlf_lines(lines));
  // With 3000 lines the top can go no further than index 2976 without leaving rows blank at the
  // bottom.
  const size_t last_top = lines.size() - 24;
  struct Case {
    int downs, ups;
  };
  for (const Case c : std::vector<Case>{{1, 0}, {3, 1}, {40, 2}, {200, 0}, {200, 5}, {200, 200}, {2, 9}}) {
    std::vector<uint16_t> keys(size_t(c.downs), kPgDn);
    keys.insert(keys.end(), size_t(c.ups), kPgUp);
    // Model of the paging: each PgDn adds 24 up to `last_top`, each PgUp takes 24 off down to 0;
    // e.g. {200, 5} gives min(4800, 2976) - 120 = 2856, and {2, 9} gives 0.
    const size_t after_downs = std::min(size_t(c.downs) * 24, last_top);
    const size_t top = after_downs > size_t(c.ups) * 24 ? after_downs - size_t(c.ups) * 24 : 0;
    const Outcome out = view("P.TXT", keys);
    for (int r = 0; r < 24; ++r)
      ASSERT_EQ(out.rows[size_t(r)], shown(lines[top + size_t(r)])) << c.downs << " down, " << c.ups << " up";
    EXPECT_EQ(out.bar_row(), 0);
  }
}

TEST_F(ViewerTest, ColumnOffsetSteps) {
  // 120 characters cycling through 90 printable codes from '!', so every column offset up to 90
  // shows a different text.
  const std::string long_line = [] {
    std::string s;
    for (int i = 0; i < 120; ++i) s += char('!' + i % 90);
    return s;
  }();
  write_file("W.TXT", crlf_lines({long_line, "short"}));
  struct Case {
    std::vector<uint16_t> keys;
    int column;  // the column offset the keys lead to, with step 5, limit 90, width 80
  };
  // Offsets with step 5, limit 90, width 80: the largest is 90 - 80 = 10, the smallest 1; End and
  // Ctrl+Right jump to 10, Home and Ctrl+Left to 1, Left from 10 gives 5, and Ctrl+PgDn and
  // Ctrl+PgUp set the offset back to 1.
  const std::vector<Case> cases = {
      {{}, 1},
      {{kRight}, 6},
      {{kRight, kRight}, 10},  // 6 + 5 stops at 90 - 80
      {{kRight, kRight, kRight, kLeft}, 5},
      {{kRight, kLeft, kLeft}, 1},
      {{kCtrlRight}, 10},
      {{kEnd, kCtrlLeft}, 1},
      {{kEnd}, 10},
      {{kEnd, kHome}, 1},
      {{kEnd, kLeft}, 5},
      {{kRight, kCtrlPgDn}, 1},
      {{kRight, kCtrlPgUp}, 1},
  };
  for (const auto& c : cases) {
    const Outcome out = view("W.TXT", c.keys);
    EXPECT_EQ(out.rows[0], shown(long_line, c.column)) << "column " << c.column;
    EXPECT_EQ(out.rows[1], shown("short", c.column)) << "column " << c.column;
  }
  // With the limit at 90 the 90th character and beyond are never shown.
  const Outcome end = view("W.TXT", {kEnd});
  // Column 10 shows characters 10 to 89 (substr from index 9), so the 90th one, at index 89, stays
  // hidden.
  EXPECT_EQ(end.rows[0], long_line.substr(9, 80));
  EXPECT_EQ(view("W.TXT", {}).rows[0], long_line.substr(0, 80));
}

TEST_F(ViewerTest, ColumnStepAndLineLimitArguments) {
  const std::string line(200, 'm');
  std::string marked = line;
  // Letters A to Z repeat along 200 characters, so any column shift changes the row text.
  for (size_t i = 0; i < marked.size(); ++i) marked[i] = char('A' + i % 26);
  write_file("L.TXT", crlf_lines({marked}));
  struct Case {
    int step, limit;
    std::vector<uint16_t> keys;
    int column;
  };
  // Step 7 after two Rights gives 1 + 14 = 15; End with limit 255 gives 175 even though the line
  // has only 200 characters, so that row ends in blanks.
  const std::vector<Case> cases = {
      {1, 255, {kRight, kRight}, 3},       // the step when none is given
      {7, 255, {kRight, kRight}, 15},
      {7, 255, {kEnd}, 175},               // 255 - 80
      {0, 255, {kRight}, 2},               // a step below 1 still moves
      {5, 50, {kRight, kEnd}, 1},          // a limit below the width never moves the text
      {5, 50, {kCtrlRight}, 1},
      {5, 999, {kEnd}, 175},               // the limit is at most 255
  };
  for (const auto& c : cases) {
    Args a;
    a.column_step = c.step;
    a.line_limit = c.limit;
    const Outcome out = view("L.TXT", c.keys, a);
    // The expected text is cut at the limit after clamping it to 255, as the viewer does.
    EXPECT_EQ(out.rows[0], shown(marked, c.column, std::min(c.limit, 255))) << c.step << "/" << c.limit;
  }
}

TEST_F(ViewerTest, ControlKeysActLikeTheExtendedKeys) {
  const auto lines = numbered_lines(200, 120);
  write_file("K.TXT", crlf_lines(lines));
  struct Pair {
    const char* name;
    uint16_t extended;
    uint8_t control;
  };
  // The control bytes are the ones the viewer takes as movement keys; each pair must lead to the
  // same screen and bar row.
  const std::vector<Pair> pairs = {
      {"Up", kUp, 0x05},     {"Down", kDown, 0x18},       {"PgUp", kPgUp, 0x12},
      {"PgDn", kPgDn, 0x03}, {"Left", kLeft, 0x13},       {"Right", kRight, 0x04},
      {"Ctrl-Left", kCtrlLeft, 0x01}, {"Ctrl-Right", kCtrlRight, 0x06},
  };
  // From the middle of the file, bar in mid window, column offset moved: every key changes something.
  const std::vector<uint16_t> setup = {kPgDn, kPgDn, kDown, kDown, kRight};
  // After two PgDns, two Downs and a Right the top is line index 48, the bar is on row 2 and the
  // offset is 6, so every key in the list has room to move something in both directions.
  const Outcome before = view("K.TXT", setup);
  for (const auto& p : pairs) {
    auto with = setup;
    with.push_back(p.extended);
    const Outcome by_extended = view("K.TXT", with);
    // The same keys again, with only the last one swapped for its control character.
    with.back() = from_char(p.control);
    const Outcome by_control = view("K.TXT", with);
    EXPECT_EQ(by_control.rows, by_extended.rows) << p.name;
    EXPECT_EQ(by_control.bar_row(), by_extended.bar_row()) << p.name;
    // A pair with no effect would pass the comparisons above trivially; this proves each key does
    // something from the setup position.
    EXPECT_TRUE(by_extended.rows != before.rows || by_extended.bar_row() != before.bar_row()) << p.name;
    EXPECT_FALSE(by_extended.ended) << p.name;
  }
}

TEST_F(ViewerTest, BarMovesAndScrollsAtTheWindowEdges) {
  const auto lines = numbered_lines(100);
  write_file("B.TXT", crlf_lines(lines));
  struct Case {
    std::vector<uint16_t> keys;
    int bar;
    size_t top;
  };
  // 23 Downs take the bar to the bottom row, and each of the other 7 scrolls one line, so the top
  // becomes index 7.
  std::vector<uint16_t> downs_30(30, kDown);
  const std::vector<Case> cases = {
      {{kDown, kDown}, 2, 0},
      {{kDown, kUp, kUp}, 0, 0},  // Up on the top row at the first line: nothing moves
      {downs_30, 23, 7},          // 23 to reach the bottom row, 7 scroll
      {{kPgDn, kUp}, 0, 23},      // at the top row Up scrolls back one line
      {{kPgDn, kDown}, 1, 24},
  };
  for (const auto& c : cases) {
    const Outcome out = view("B.TXT", c.keys);
    EXPECT_EQ(out.bar_row(), c.bar);
    // The hardware cursor sits on the bar row, so that screen readers and terminal tests can find
    // it.
    EXPECT_EQ(out.cursor_row, c.bar);
    EXPECT_EQ(out.rows[0], shown(lines[c.top])) << "bar " << c.bar;
  }
}

TEST_F(ViewerTest, BarStartsOnTheStartLineAndPaintsOnlyItsRow) {
  const auto lines = numbered_lines(50);
  write_file("S.TXT", crlf_lines(lines));
  Args a;
  a.start_line = 5;
  const Outcome out = view("S.TXT", {}, a);
  EXPECT_EQ(out.bar_row(), 4);
  for (int r = 0; r < 24; ++r)
    EXPECT_EQ(out.attrs[size_t(r)], std::string(80, char(r == 4 ? 0x1F : 0x17))) << "row " << r;

  // A start line past the window scrolls the text as Down would.
  a.start_line = 30;
  const Outcome scrolled = view("S.TXT", {}, a);
  EXPECT_EQ(scrolled.bar_row(), 23);
  EXPECT_EQ(scrolled.rows[0], shown(lines[6]));

  // After the exit key the bar row is painted back.
  const Outcome ended = view("S.TXT", {kEsc}, a);
  EXPECT_EQ(ended.attrs[23], std::string(80, char(0x17)));
}

// no_bar: every Down scrolls one line and leaves the cursor on the bottom row, every Up scrolls
// back with the cursor on the top row, and no cell carries 1Fh, so bar_row() is -1.
TEST_F(ViewerTest, WithoutBarUpAndDownScrollAtOnce) {
  const auto lines = numbered_lines(100);
  write_file("N.TXT", crlf_lines(lines));
  Args a;
  a.no_bar = true;
  struct Case {
    std::vector<uint16_t> keys;
    size_t top;
    int cursor;
  };
  const std::vector<Case> cases = {
      {{}, 0, 0},
      {{kDown}, 1, 23},
      {{kDown, kDown, kDown, kUp}, 2, 0},
      {{kUp}, 0, 0},
  };
  for (const auto& c : cases) {
    const Outcome out = view("N.TXT", c.keys, a);
    EXPECT_EQ(out.rows[0], shown(lines[c.top])) << c.top;
    EXPECT_EQ(out.cursor_row, c.cursor);
    EXPECT_EQ(out.bar_row(), -1);
  }
}

TEST_F(ViewerTest, ExitKeys) {
  write_file("E.TXT", crlf_lines(numbered_lines(40)));
  struct Case {
    const char* what;
    std::string exit_keys;
    std::vector<uint16_t> keys;
    bool ended;
    std::string result;
  };
  // Enter always ends the viewer with "\r", whatever the exit keys; an unknown extended key ends
  // it with an empty result; ordinary characters not in the exit string are read and ignored, so
  // that run stops with its keys used up and no result.
  const std::vector<Case> cases = {
      {"Esc", "\x1b", {kEsc}, true, "\x1b"},
      {"Enter with only Esc as exit key", "\x1b", {kEnter}, true, "\r"},
      {"Enter with no exit keys at all", "", {kEnter}, true, "\r"},
      {"exit-key character", "qQ", {from_char('Q')}, true, "Q"},
      {"exit-key character after movement", "\x1bx", {kDown, kPgDn, from_char('x')}, true, "x"},
      {"other character keys do nothing", "\x1b", {from_char('q'), from_char(' '), from_char(0x02)}, false, ""},
      {"unknown extended key", "\x1b", {f(1)}, true, ""},
      {"Del is unknown too", "\x1b", {kDown, kDel}, true, ""},
  };
  for (const auto& c : cases) {
    Args a;
    a.exit_keys = c.exit_keys;
    const Outcome out = view("E.TXT", c.keys, a);
    EXPECT_EQ(out.ended, c.ended) << c.what;
    EXPECT_EQ(out.result, c.result) << c.what;
    // Every queued key was read, including the ones that did nothing.
    EXPECT_EQ(console_->pending(), 0u) << c.what;
  }
}

TEST_F(ViewerTest, MissingFileReturnsEmptyAndLeavesTheScreen) {
  pc::Video& video = pc::the().video();
  // A pattern in a distinct attribute (4Eh), so that any write by the viewer would show.
  for (int r = 0; r < pc::kRows; ++r)
    for (int c = 0; c < pc::kCols; ++c) video.put(r, c, uint8_t('A' + (r + c) % 26), 0x4E);
  const Outcome out = view("NOSUCH.TXT", {kEsc});
  EXPECT_TRUE(out.ended);
  EXPECT_EQ(out.result, "");
  // The file failed to open before any key was read, so Esc stays queued.
  EXPECT_EQ(console_->pending(), 1u);  // no key was read
  for (int r = 0; r < pc::kRows; ++r)
    for (int c = 0; c < pc::kCols; ++c) {
      ASSERT_EQ(out.rows[size_t(r)][size_t(c)], char('A' + (r + c) % 26));
      ASSERT_EQ(out.attrs[size_t(r)][size_t(c)], char(0x4E));
    }
}

// A device name opens, but a device is no text: it shows as an empty file and is never read
// (reading CON would take the keys meant for the viewer).
TEST_F(ViewerTest, DevicesShowAsEmptyFiles) {
  // "NUL.TXT" checks that an extension does not stop a name from being taken as a device.
  for (const char* device : {"NUL", "CON", "NUL.TXT"}) {
    const Outcome out = view(device, {kDown, kPgDn, kEsc});
    EXPECT_TRUE(out.ended) << device;
    EXPECT_EQ(out.result, "\x1b") << device;
    for (int r = 0; r < 24; ++r) EXPECT_EQ(out.rows[size_t(r)], std::string(80, ' ')) << device << ", row " << r;
  }
}

TEST_F(ViewerTest, SmallWindowTouchesNothingOutsideIt) {
  const auto lines = numbered_lines(30, 40);
  write_file("SW.TXT", crlf_lines(lines));
  pc::Video& video = pc::the().video();
  for (int r = 0; r < pc::kRows; ++r)
    for (int c = 0; c < pc::kCols; ++c) video.put(r, c, '#', 0x07);
  Args a;
  // Rows 5 to 9 and columns 10 to 29 form a 5 by 20 window; limit 255 keeps the limit from capping
  // the offset, and step 3 moves the offset from 1 to 4.
  a.top = 5, a.left = 10, a.bottom = 9, a.right = 29, a.line_limit = 255, a.column_step = 3;
  const Outcome out = view("SW.TXT", {kDown, kPgDn, kRight}, a);
  for (int r = 0; r < pc::kRows; ++r)
    for (int c = 0; c < pc::kCols; ++c) {
      const bool inside = r >= 5 && r <= 9 && c >= 10 && c <= 29;
      if (inside) {
        // PgDn moved 5 lines, Right 3 columns; Down took the bar to the second row.
        ASSERT_EQ(out.rows[size_t(r)][size_t(c)], shown(lines[size_t(r - 5 + 5)], 4, 255, 20)[size_t(c - 10)]);
        ASSERT_EQ(out.attrs[size_t(r)][size_t(c)], char(r == 6 ? 0x1F : 0x17));
      } else {
        ASSERT_EQ(out.rows[size_t(r)][size_t(c)], '#') << r << "," << c;
        ASSERT_EQ(out.attrs[size_t(r)][size_t(c)], char(0x07)) << r << "," << c;
      }
    }
  // The cursor goes to the bar row at the window's left column.
  EXPECT_EQ(video.cursor_row(), 6);
  EXPECT_EQ(video.cursor_col(), 10);
}

TEST_F(ViewerTest, WindowOffTheScreenShowsNothing) {
  write_file("O.TXT", crlf_lines(numbered_lines(5)));
  const std::string before = [] {
    std::string s(reinterpret_cast<const char*>(pc::the().video().page()), pc::kPageBytes);
    return s;
  }();
  // Positional Args: top, left, bottom, right. Right past column 79, a negative top, bottom above
  // top and right left of left must each end at once with "" and leave the text page byte for
  // byte.
  for (const Args& a : {Args{0, 0, 24, 80}, Args{-1, 0, 23, 79}, Args{5, 0, 4, 79}, Args{0, 50, 23, 49}}) {
    const Outcome out = view("O.TXT", {}, a);
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.result, "");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc::the().video().page()), pc::kPageBytes), before);
  }
}

TEST_F(ViewerTest, MonochromeTextMemory) {
  // Mode 7 puts text memory at segment B000h; its first byte is the character at row 0, column 0.
  boot(7);
  const auto lines = numbered_lines(3);
  write_file("M.TXT", crlf_lines(lines));
  const Outcome out = view("M.TXT", {});
  EXPECT_EQ(pc::the().video().segment(), 0xB000);
  EXPECT_EQ(out.rows[2], shown(lines[2]));
  EXPECT_EQ(pc::the().machine().peek8(0xB000, 0), uint8_t(lines[0][0]));
}

}  // namespace
}  // namespace viewer_test
