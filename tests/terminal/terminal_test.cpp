// The terminal console in a real terminal: vidtest runs in tmux at 80x25; what tmux shows
// and what the program reads back are checked.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/tmux_session.h"

namespace {

using testing_support::TerminalScreen;
using testing_support::TmuxSession;
namespace fs = std::filesystem;

const std::string kVidtest = std::string(CAT_BINARY_DIR) + "/testtool_vidtest";

// ANSI index of each BIOS colour 0-15 (red and blue swapped).
const int kAnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kVidtest)) GTEST_SKIP() << kVidtest << " is not built";
  }
  // Starts vidtest and waits for its pattern.
  std::unique_ptr<TmuxSession> start(const std::string& term, const std::string& args = "",
                                     const std::string& lang = "C.UTF-8") {
    TmuxSession::Options options;
    options.term = term;
    options.lang = lang;
    auto s = std::make_unique<TmuxSession>(kVidtest + " " + args, options);
    EXPECT_TRUE(s->started());
    EXPECT_TRUE(s->wait_for_text("Keys (two Escs end):")) << s->screen_text();
    return s;
  }
  static std::string row_text(const TerminalScreen& screen, int row, int from, int count) {
    std::string s;
    for (int c = from; c < from + count && c < int(screen[row].size()); ++c) s += screen[row][c].text;
    return s;
  }
};

TEST_F(TerminalTest, ColourTerminalShowsGlyphsColoursAndCursor) {
  struct Run {
    const char* term;
    bool sixteen_colours;  // else bold stands in for the bright foregrounds
  } const runs[] = {{"tmux-256color", true}, {"screen", false}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.term);
    auto s = start(run.term);
    const auto rows = s->rows();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[2].substr(0, 45), "\u2554\u2550\u2557\u2551\u255A\u255D\u2560\u2563\u250C\u2500\u2510\u2502\u2514\u2518\u2564");
    EXPECT_EQ(rows[3].rfind("\u263A\u263B\u2665\u2302\u00C7\u00E9\u00DF\u00A3 \u00A0A", 0), 0u) << rows[3];
    const TerminalScreen cells = s->capture_cells();
    ASSERT_GE(cells.size(), 9u);
    auto expect_fg = [&](const testing_support::TerminalCell& cell, int bios) {
      if (run.sixteen_colours) {
        EXPECT_EQ(cell.fg, kAnsiOf[bios]);
      } else {
        EXPECT_EQ(cell.fg, kAnsiOf[bios] & 7);
        EXPECT_EQ(cell.bold, bios >= 8);
      }
    };
    for (int i = 0; i < 16; ++i) {
      SCOPED_TRACE("foreground " + std::to_string(i));
      EXPECT_EQ(cells[5][i * 2].text, std::string(1, char('A' + i)));
      expect_fg(cells[5][i * 2], i);
      EXPECT_EQ(cells[5][i * 2].bg, 0);
    }
    for (int b = 0; b < 8; ++b) {
      SCOPED_TRACE("background " + std::to_string(b));
      expect_fg(cells[6][b * 2], 15);
      EXPECT_EQ(cells[6][b * 2].bg, kAnsiOf[b]);
    }
    EXPECT_TRUE(cells[7][0].blink);
    expect_fg(cells[7][0], 14);
    EXPECT_FALSE(cells[7][2].blink);
    EXPECT_EQ(cells[7][4].fg, 0);
    EXPECT_EQ(cells[7][4].bg, 7);
    ASSERT_EQ(cells[24].size(), 80u);
    EXPECT_EQ(cells[24][79].text, "Z");
    EXPECT_EQ(cells[24][79].bg, kAnsiOf[1]);
    const auto cursor = s->cursor();
    EXPECT_EQ(cursor.row, 20);
    EXPECT_EQ(cursor.col, 5);
    EXPECT_TRUE(cursor.visible);
    s->send_keys({"#"});  // vidtest hides the cursor
    EXPECT_TRUE(s->wait_until([&] { return !s->cursor().visible; })) << "cursor still shown";
    s->send_keys({"#"});
    EXPECT_TRUE(s->wait_until([&] { return s->cursor().visible; })) << "cursor still hidden";
  }
}

TEST_F(TerminalTest, MonochromeAttributesInModeSevenAndOnAMonochromeTerminal) {
  struct Run {
    const char* term;
    const char* args;
    bool terminal_blinks;
  } const runs[] = {{"tmux-256color", "7", true}, {"xterm-mono", "", false}, {"vt100", "", true}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.term);
    auto s = start(run.term, run.args);
    EXPECT_TRUE(s->wait_for_text("VIDTEST mode 7"));
    const TerminalScreen cells = s->capture_cells();
    ASSERT_GE(cells.size(), 9u);
    const auto& row = cells[8];
    EXPECT_EQ(row_text(cells, 8, 0, 13), "N R U B   K H");  // 00h is invisible
    EXPECT_FALSE(row[0].reverse || row[0].bold || row[0].underline);
    EXPECT_TRUE(row[2].reverse);
    EXPECT_TRUE(row[4].underline);
    EXPECT_FALSE(row[4].bold);
    EXPECT_TRUE(row[6].bold);
    EXPECT_FALSE(row[6].underline);
    if (run.terminal_blinks) {
      EXPECT_TRUE(row[10].blink);
    }
    EXPECT_TRUE(row[12].bold && row[12].underline);
    for (int c = 0; c < 13; c += 2) EXPECT_TRUE(row[c].fg == -1 || row[c].fg == 7) << "column " << c;
    EXPECT_EQ(row_text(cells, 2, 0, 15), "\u2554\u2550\u2557\u2551\u255A\u255D\u2560\u2563\u250C\u2500\u2510\u2502\u2514\u2518\u2564");
  }
}

TEST_F(TerminalTest, FramesShowAsLineDrawingUnderANonUnicodeLocale) {
  for (const char* term : {"tmux-256color", "xterm-mono"}) {
    SCOPED_TRACE(term);
    auto s = start(term, "", "C");
    const TerminalScreen cells = s->capture_cells();
    ASSERT_GE(cells.size(), 4u);
    // Double lines fall back to the terminal's single line-drawing set.
    EXPECT_EQ(row_text(cells, 2, 0, 15), "\u250C\u2500\u2510\u2502\u2514\u2518\u251C\u2524\u250C\u2500\u2510\u2502\u2514\u2518\u252C");
    EXPECT_EQ(row_text(cells, 3, 10, 1), "A");
  }
}

// Sends one key and returns the line vidtest shows for it ("key N: code (keystroke)").
std::string key_line(TmuxSession& s, int& count, const std::function<void()>& send) {
  send();
  const std::string expect = "key " + std::to_string(++count) + ": ";
  if (!s.wait_for_text(expect, 3000)) return "(no key " + std::to_string(count) + ")";
  const std::string row = s.rows()[12];
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST_F(TerminalTest, KeysArriveWithTheirCodes) {
  struct Case {
    std::vector<std::string> names;  // tmux key names, or empty for `text`
    std::string text;
    int code;
    const char* keystroke;
  } const cases[] = {
      {{"C-Left"}, "", 26, "7300"},   {{"C-Right"}, "", 2, "7400"}, {{"F2"}, "", -1, "3C00"},
      {{"F1"}, "", 28, "3B00"},       {{"S-F1"}, "", -10, "5400"},  {{"C-F1"}, "", -20, "5E00"},
      {{"M-F1"}, "", -30, "6800"},    {{"M-c"}, "", 0, "2E00"},     {{"C-c"}, "", 3, "2E03"},
      {{"C-s"}, "", 19, "1F13"},      {{"Home"}, "", 1, "4700"},    {{"End"}, "", 6, "4F00"},
      {{"C-Home"}, "", 29, "7700"},   {{"C-End"}, "", 23, "7500"},  {{"C-PPage"}, "", 31, "8400"},
      {{"C-NPage"}, "", 30, "7600"},  {{"PPage"}, "", 18, "4900"},  {{"NPage"}, "", 3, "5100"},
      {{"IC"}, "", 22, "5200"},       {{"DC"}, "", 7, "5300"},      {{"C-M-IC"}, "", 0, "A200"},
      {{"Up"}, "", 5, "4800"},        {{"Down"}, "", 24, "5000"},   {{"Enter"}, "", 13, "1C0D"},
      {{"BSpace"}, "", 8, "0E08"},    {{"Tab"}, "", 9, "0F09"},     {{"BTab"}, "", 0, "0F00"},
      {{}, "\u255A", 200, "00C8"},    {{}, "x", 120, "2D78"},       {{"C-z"}, "", 26, "2C1A"},
      {{"C-\\"}, "", 28, "001C"},
  };
  for (const char* term : {"tmux-256color", "xterm-256color", "screen", "xterm-mono", "vt100"}) {
    SCOPED_TRACE(term);
    auto s = start(term);
    int count = 0;
    for (const Case& c : cases) {
      const std::string line = key_line(*s, count, [&] { c.names.empty() ? s->send_text(c.text) : s->send_keys(c.names); });
      char expected[64];
      std::snprintf(expected, sizeof expected, "key %d: %d (%s)", count, c.code, c.keystroke);
      EXPECT_EQ(line, expected) << (c.names.empty() ? c.text : c.names[0]);
    }
  }
}

TEST_F(TerminalTest, EscArrivesQuicklyAndTwoEndTheProgram) {
  auto s = start("tmux-256color");
  // Esc then a letter, three times; the best time counts, so that a busy machine does not.
  long best_ms = 1000000;
  int count = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto before = std::chrono::steady_clock::now();
    s->send_keys({"Escape"});
    ASSERT_TRUE(s->wait_for_text("key " + std::to_string(++count) + ": 27 ", 2000));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    best_ms = std::min<long>(best_ms, ms.count());
    s->send_keys({"x"});
    ASSERT_TRUE(s->wait_for_text("key " + std::to_string(++count) + ": 120 "));
  }
  // The escape delay is 20 ms; the rest is tmux and the polling of its screen.
  EXPECT_LT(best_ms, 100);
  s->send_keys({"Escape"});
  ASSERT_TRUE(s->wait_for_text("key " + std::to_string(++count) + ": 27 "));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // not Alt+Esc
  s->send_keys({"Escape"});
  ASSERT_TRUE(s->wait_for_exit());
  EXPECT_EQ(s->exit_status(), 0);
}

TEST_F(TerminalTest, TypedAheadKeysBeyondTheBiosBufferAreKept) {
  auto s = start("tmux-256color");
  s->send_keys({"~"});  // vidtest sleeps a second without reading keys
  ASSERT_TRUE(s->wait_for_text("key 1: 126 "));
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  s->send_text(letters);
  ASSERT_TRUE(s->wait_for_text("key 27: 122 ", 5000)) << s->screen_text();
  std::string expected = "126 ";
  for (char c : letters) expected += std::to_string(int(c)) + " ";
  const auto rows = s->rows();
  EXPECT_EQ((rows[14] + rows[15]).substr(0, expected.size()), expected);
}

TEST_F(TerminalTest, SmallTerminalShowsTheMessageUntilLargeEnoughAndDropsKeysTypedMeanwhile) {
  auto s = start("tmux-256color");
  s->resize(60, 20);
  EXPECT_TRUE(s->wait_for_text("Please enlarge the terminal to 80 x 25")) << s->screen_text();
  EXPECT_EQ(s->screen_text().find("VIDTEST"), std::string::npos);
  s->resize(79, 25);
  s->send_keys({"a"});  // typed at a screen the user cannot see: dropped
  EXPECT_TRUE(s->wait_for_text("Please enlarge the terminal to 80 x 25"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s->resize(100, 30);
  ASSERT_TRUE(s->wait_for_text("VIDTEST")) << s->screen_text();
  s->send_keys({"b"});
  ASSERT_TRUE(s->wait_for_text("key 1: 98 ")) << s->screen_text();
  const auto rows = s->rows();
  EXPECT_EQ(rows[0].rfind("VIDTEST", 0), 0u);  // at the top left
  EXPECT_EQ(s->screen_text().find("Please enlarge"), std::string::npos);
  EXPECT_EQ(s->screen_text().find(" 97 "), std::string::npos) << s->screen_text();
}

// The screen follows video memory while the program works without reading keys: "$" makes
// vidtest grow a line of stars for two seconds without asking for the screen to be shown.
// The terminal shows the line growing, and also follows a resize meanwhile, dropping a key
// typed while it shows the enlarge message.
TEST_F(TerminalTest, ScreenFollowsVideoMemoryWhileTheProgramWorks) {
  auto s = start("tmux-256color");
  s->send_keys({"$"});
  std::set<size_t> seen;
  const auto stars = [&] {
    const std::string row = s->rows()[18];
    return row.find_first_not_of('*') == std::string::npos ? row.size() : row.find_first_not_of('*');
  };
  ASSERT_TRUE(s->wait_until([&] {
    const size_t n = stars();
    seen.insert(n);
    return n == 10;
  }, 5000)) << s->screen_text();
  seen.erase(0);
  seen.erase(10);
  // One star every 200 ms; shown within a few tens of milliseconds, each step is seen.
  EXPECT_GE(seen.size(), 6u) << "steps seen while growing: " << seen.size();

  s->send_keys({"$"});
  ASSERT_TRUE(s->wait_for_text("key 2: 36 ", 1000)) << s->screen_text();
  s->resize(60, 20);
  ASSERT_TRUE(s->wait_for_text("Please enlarge the terminal to 80 x 25", 1000)) << s->screen_text();
  s->send_keys({"a"});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  s->resize(80, 25);
  ASSERT_TRUE(s->wait_for_text("VIDTEST", 1000)) << s->screen_text();
  s->send_keys({"b"});
  ASSERT_TRUE(s->wait_for_text("key 3: ", 5000)) << s->screen_text();
  EXPECT_NE(s->rows()[12].find("key 3: 98 "), std::string::npos) << s->screen_text();
}

TEST_F(TerminalTest, TerminalIsGivenBackOnEveryWayOut) {
  enum class End { kKeys, kTerm, kHangup, kCrash, kTermTwiceWhileBusy };
  struct Case {
    const char* what;
    End end;
    int status;
  } const cases[] = {
      {"two Escs", End::kKeys, 0},
      {"SIGTERM", End::kTerm, 128 + SIGTERM},
      {"SIGHUP", End::kHangup, 128 + SIGHUP},
      {"crash", End::kCrash, 128 + SIGSEGV},
      // a program that reads no key for a long time is ended at once by a second request
      {"SIGTERM twice while busy", End::kTermTwiceWhileBusy, 128 + SIGTERM},
  };
  char tmpl[] = "/tmp/termbackXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir + "/before");
    fs::remove(dir + "/after");
    // The shell notes the terminal modes before and after the program, and its status; it
    // stays so that its last line is surely on the screen.
    const std::string command = "stty -a >" + dir + "/before; " + kVidtest + "; echo $? >" + dir +
                                "/status; stty -a >" + dir + "/after; echo SHELL-BACK; exec sleep 60";
    TmuxSession s(command);
    ASSERT_TRUE(s.wait_for_text("Keys (two Escs end):"));
    const std::string top = s.rows()[0];
    const int pid = std::atoi(top.substr(top.find("pid ") + 4).c_str());
    ASSERT_GT(pid, 0);
    switch (c.end) {
      case End::kKeys:
        s.send_keys({"Escape"});
        ASSERT_TRUE(s.wait_for_text("key 1: 27 "));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        s.send_keys({"Escape"});
        break;
      case End::kTerm: kill(pid, SIGTERM); break;
      case End::kHangup: kill(pid, SIGHUP); break;
      case End::kCrash: s.send_keys({"!"}); break;
      case End::kTermTwiceWhileBusy:
        s.send_keys({"@"});  // busy for half a minute
        ASSERT_TRUE(s.wait_for_text("key 1: 64 "));
        kill(pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, SIGTERM);
        break;
    }
    ASSERT_TRUE(s.wait_for_text("SHELL-BACK")) << s.screen_text();
    auto slurp = [&](const char* name) {
      std::ifstream in(dir + "/" + name);
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
    };
    EXPECT_EQ(std::atoi(slurp("status").c_str()), c.status);
    const std::string before = slurp("before");
    EXPECT_NE(before.find(" icanon"), std::string::npos);
    EXPECT_EQ(slurp("after"), before);
    EXPECT_EQ(s.screen_text().find("VIDTEST"), std::string::npos) << "still on the program's screen";
  }
  fs::remove_all(dir);
}

}  // namespace

namespace {

// A DOS program run from the program: its output appears on the screen at the cursor in the
// program's standard colour (hidden under blue on blue), and Ctrl+Alt+Ins reaches the keyboard
// hook in force, which ends a child that waits for ever; the program goes on.
TEST_F(TerminalTest, ChildOutputInTheStandardColourAndCtrlAltInsEndsAWaitingChild) {
  const fs::path folder = fs::temp_directory_path() / ("childdrive-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::copy_file(std::string(CAT_BINARY_DIR) + "/testtool_child", folder / "CHILD.EXE",
                fs::copy_options::overwrite_existing);
  TmuxSession::Options options;
  options.env = {"PC_DRIVE_X=" + folder.string(), "COMSPEC=X:\\CHILD.EXE"};
  TmuxSession s(kVidtest, options);
  ASSERT_TRUE(s.wait_for_text("Keys (two Escs end):")) << s.screen_text();
  s.send_keys({"%"});
  ASSERT_TRUE(s.wait_for_text("child-out")) << s.screen_text();
  TerminalScreen cells = s.capture_cells();
  EXPECT_EQ(row_text(cells, 19, 0, 9), "child-out");
  EXPECT_EQ(cells[19][0].fg, kAnsiOf[14]);
  EXPECT_EQ(cells[19][0].bg, kAnsiOf[1]);
  s.send_keys({"C-M-IC"});
  ASSERT_TRUE(s.wait_for_text("child ended: 0")) << s.screen_text();
  s.send_keys({"&"});
  ASSERT_TRUE(s.wait_for_text("hidden-out")) << s.screen_text();
  cells = s.capture_cells();
  int row = -1;
  for (int r = 0; r < int(cells.size()); ++r)
    if (row_text(cells, r, 0, 10) == "hidden-out") row = r;
  ASSERT_GE(row, 0);
  EXPECT_EQ(cells[size_t(row)][0].fg, cells[size_t(row)][0].bg);
  EXPECT_EQ(cells[size_t(row)][0].bg, kAnsiOf[1]);
  // The program still reads keys.
  s.send_keys({"a"});
  EXPECT_TRUE(s.wait_for_text("key ")) << s.screen_text();

  // Through the command runner: the program's memory written out while the command waits,
  // Ctrl+Alt+Ins ends it through the runner's own hook, and the screen is as it was.
  const std::vector<std::string> before = s.rows();
  s.send_keys({"*"});
  ASSERT_TRUE(s.wait_for_text("child-out")) << s.screen_text();
  s.send_keys({"C-M-IC"});
  ASSERT_TRUE(s.wait_for_text("runner ended: 0")) << s.screen_text();
  const std::vector<std::string> after = s.rows();
  // Rows 12 and 14-16 are vidtest's own echo of the key "*" it was given.
  for (int r = 0; r < 23; ++r) {
    if (r == 12 || (r >= 14 && r <= 16)) continue;
    EXPECT_EQ(after[size_t(r)], before[size_t(r)]) << r;
  }
  fs::remove_all(folder);
}

}  // namespace
