// The whole program in a real terminal: the built catshell runs in tmux at 80x25 on a fresh
// copy of the demo collection, driven by real keys; the screen is read back with its colours.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/tmux_session.h"

namespace {

using testing_support::TerminalScreen;
using testing_support::TmuxSession;
namespace fs = std::filesystem;

const fs::path kBuild = CAT_BINARY_DIR;

// ANSI index of each BIOS colour 0-15 (red and blue swapped).
const int kAnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string row_of(const TerminalScreen& screen, int row, int from, int count) {
  std::string s;
  for (int c = from; c < from + count && c < int(screen[size_t(row)].size()); ++c) s += screen[size_t(row)][size_t(c)].text;
  return s;
}

std::string frame_row(const char* left, const char* fill, const char* right) {
  std::string s = left;
  for (int i = 0; i < 78; ++i) s += fill;
  return s + right;
}

// Text at a column of an 80-column row inside the frame.
std::string framed(int col, const std::string& text) {
  std::string inside(78, ' ');
  inside.replace(size_t(col - 1), text.size(), text);
  return "║" + inside + "║";
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every file below a folder with its contents and time of last change.
std::map<std::string, std::pair<std::string, fs::file_time_type>> folder_state(const fs::path& dir) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> state;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      state[fs::relative(entry.path(), dir).string()] = {file_text(entry.path()), entry.last_write_time()};
  return state;
}

class ProgramTerminalTest : public ::testing::Test {
 protected:
  // One demo collection for the suite; each test works on its own copy.
  static void SetUpTestSuite() {
    if (!TmuxSession::available() || !fs::exists(kBuild / "catshell") || !fs::exists(kBuild / "demogen")) return;
    char pattern[] = "/tmp/cdXXXXXX";
    if (!mkdtemp(pattern)) return;
    master_ = pattern;
    if (std::system(((kBuild / "demogen").string() + " " + master_.string() + " >/dev/null").c_str()) != 0)
      master_.clear();
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (!master_.empty()) fs::remove_all(master_, ignored);
  }

  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (master_.empty()) GTEST_SKIP() << "catshell or demogen is not built";
    char pattern[] = "/tmp/ctXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    demo_ = pattern;
    fs::copy(master_, demo_, fs::copy_options::recursive);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!demo_.empty()) fs::remove_all(demo_, ignored);
  }

  // Starts `command` in the demo folder and waits for the main menu.
  std::unique_ptr<TmuxSession> start(const std::string& command = "./catshell") {
    TmuxSession::Options options;
    options.cwd = demo_.string();
    auto s = std::make_unique<TmuxSession>(command, options);
    EXPECT_TRUE(s->started());
    EXPECT_TRUE(menu_ready(*s, 15000)) << s->screen_text();
    return s;
  }

  // The menu is drawn and its field reads keys: the cursor stands in the field. (Keys typed
  // before that are discarded by the menu, as it does with any type-ahead.)
  static bool menu_ready(TmuxSession& s, int timeout_ms = 5000) {
    return s.wait_until(
        [&] {
          const auto c = s.cursor();
          return c.row == 19 && c.col == 22 && s.screen_text().find("Enter selection: R") != std::string::npos;
        },
        timeout_ms);
  }

  // The program run by the shell, which tells how it ended and stays to be read.
  static std::string reporting(const std::string& program) {
    return program + "; echo \"ENDED $? $(pwd)\"; sleep 10";
  }

  // Sends a key that ends the program and waits for the shell's "ENDED <code> <dir>". A key
  // that reaches the terminal while the menu is still getting ready to read is dropped with
  // the type-ahead, so the key is sent again when the program is still there after a while.
  static bool end_with(TmuxSession& s, const std::string& key) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      s.send_keys({key});
      if (s.wait_for_text("ENDED ", 3000)) return true;
    }
    return false;
  }

  static inline fs::path master_;
  fs::path demo_;
};

TEST_F(ProgramTerminalTest, MainMenuExactlyInItsColours) {
  auto s = start();
  const auto rows = s->rows();
  ASSERT_EQ(rows.size(), 25u);
  std::vector<std::string> want(25, framed(1, ""));
  want[0] = frame_row("╔", "═", "╗");
  want[3] = frame_row("╠", "═", "╣");
  want[24] = frame_row("╚", "═", "╝");
  want[1] = framed(25, "The TrueType Shareware Catalog");
  want[2] = framed(16, "Phone (555) 014-2277  *  Fax (555) 014-2278  * US");
  const char* lines[] = {"1  Program name lookup",
                         "2  Vendor lookup",
                         "3  File type lookup",
                         "4  Library file name lookup",
                         "5  Products produced after a date",
                         "6  Recent changes",
                         "7  Browse entire directory by type of product",
                         "8  Free text search",
                         "9  Create index files by vendor, name, library name, and type",
                         "0  Reports, documentation, and data conversion"};
  for (int i = 0; i < 10; ++i) want[size_t(5 + i)] = framed(11, lines[i]);
  want[17] = framed(11, "R  Return (exit this program)");
  want[19] = framed(5, "Enter selection: R");
  for (size_t r = 0; r < 25; ++r) EXPECT_EQ(rows[r], want[r]) << "row " << r;

  // NORM white on blue, HI bright yellow on blue, the field in the enhanced colour n/w.
  const auto cells = s->capture_cells();
  struct Cell {
    int row, col, fg, bg;
  } const colours[] = {{5, 11, 7, 1}, {17, 11, 7, 1}, {19, 5, 7, 1}, {2, 16, 7, 1}, {1, 25, 14, 1}, {0, 0, 7, 1}};
  for (const Cell& c : colours) {
    const auto& cell = cells[size_t(c.row)][size_t(c.col)];
    EXPECT_EQ(cell.fg, kAnsiOf[c.fg]) << c.row << "," << c.col;
    EXPECT_EQ(cell.bg, kAnsiOf[c.bg]) << c.row << "," << c.col;
  }
}

TEST_F(ProgramTerminalTest, FirstStartMergedThePendingEntriesReadableByAnIndependentReader) {
  if (std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0) GTEST_SKIP() << "python3-dbfread missing";
  const std::string dump =
      "/usr/bin/python3 -c \"import dbfread,sys\n"
      "for r in dbfread.DBF(sys.argv[1], encoding='cp437'): print(repr(sorted(r.items())))\" ";
  const std::string pending = run_output(dump + (demo_ / "MORERECS.DBF").string());
  const std::string before = run_output(dump + (demo_ / "TRUETYPE.DBF").string());
  ASSERT_FALSE(pending.empty());
  ASSERT_NE(pending.find("DESCRIPTIO"), std::string::npos);
  auto s = start(reporting("./catshell"));
  ASSERT_TRUE(end_with(*s, "Enter")) << s->screen_text();
  EXPECT_NE(s->screen_text().find("ENDED 0 "), std::string::npos) << s->screen_text();
  EXPECT_FALSE(fs::exists(demo_ / "MORERECS.DBF"));
  EXPECT_FALSE(fs::exists(demo_ / "MORERECS.DBT"));
  // The catalogue is what it was, followed by every pending entry, memo texts included.
  EXPECT_EQ(run_output(dump + (demo_ / "TRUETYPE.DBF").string()), before + pending);
}

TEST_F(ProgramTerminalTest, EnterEndsAndGivesTheTerminalBack) {
  auto s = start(reporting("a=$(stty -g); ./catshell; rc=$?; b=$(stty -g); [ \"$a\" = \"$b\" ] && echo MODES-BACK; (exit $rc)"));
  ASSERT_TRUE(end_with(*s, "Enter")) << s->screen_text();
  const std::string text = s->screen_text();
  EXPECT_NE(text.find("ENDED 0 " + demo_.string()), std::string::npos) << text;
  EXPECT_NE(text.find("MODES-BACK"), std::string::npos) << text;
  EXPECT_EQ(text.find("Enter selection"), std::string::npos) << text;
  EXPECT_TRUE(s->cursor().visible);
}

TEST_F(ProgramTerminalTest, ChoiceFieldRefusesNAndRedrawsOnD) {
  auto s = start();
  s->send_keys({"n"});
  ASSERT_TRUE(s->wait_for_text("Enter selection: N")) << s->screen_text();
  for (const char* key : {"d", "D"}) {
    s->send_keys({key});
    EXPECT_TRUE(menu_ready(*s)) << key << "\n" << s->screen_text();
    s->send_keys({"x"});
    EXPECT_TRUE(s->wait_for_text("Enter selection: X")) << key;
  }
  EXPECT_FALSE(s->exit_status().has_value());
}

TEST_F(ProgramTerminalTest, HiddenChoiceOpensTheDisketteScreenAndKeepsTheLocation) {
  auto s = start();
  s->send_text("\u255A");
  ASSERT_TRUE(s->wait_for_text("Copy files to disks")) << s->screen_text();
  const auto rows = s->rows();
  EXPECT_EQ(rows[15], framed(8, "For example, H:\\CATDIRS Z:\\TRUETYPE"));
  EXPECT_EQ(rows[12], framed(5, "Enter Selection:"));
  s->send_keys({"Enter", "Enter"});
  ASSERT_TRUE(menu_ready(*s)) << s->screen_text();
  std::ifstream in(demo_ / "ZIPSOURC.MEM", std::ios::binary);
  std::stringstream mem;
  mem << in.rdbuf();
  EXPECT_EQ(mem.str().substr(0, 9), "ZIPSOURCE");
  EXPECT_NE(mem.str().find(std::string("Z:\\TRUETYPE\0", 12)), std::string::npos);
  // The proposal is drive Z:, which start-up made the CDROM folder beside the program.
  EXPECT_TRUE(fs::exists(demo_ / "CDROM" / "TRUETYPE"));
}

TEST_F(ProgramTerminalTest, NineRebuildsTheIndexesShowingTheGrowingLine) {
  auto s = start();
  const fs::path stream = demo_ / "pane.out";
  s->tmux({"pipe-pane", "-t", "app", "-o", "cat > " + stream.string()});
  // The newest of the seven: the start may have built them all already (a copied collection's
  // index stamp no longer matches), one after the other.
  const char* const indexes[] = {"TYPE", "NAME", "VENDOR", "LIBNAME", "RELDATE", "ADDDATE", "DBTYPES"};
  auto written = [&](const char* index) { return fs::last_write_time(demo_ / (std::string(index) + ".NTX")); };
  fs::file_time_type stamp = written(indexes[0]);
  for (const char* index : indexes) stamp = std::max(stamp, written(index));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  s->send_keys({"9"});
  ASSERT_TRUE(s->wait_until([&] { return written("DBTYPES") > stamp; }, 10000));
  ASSERT_TRUE(menu_ready(*s)) << s->screen_text();
  for (const char* index : indexes) EXPECT_GT(written(index), stamp) << index;
  s->tmux({"pipe-pane", "-t", "app"});
  // What the terminal received: the heading, then each label in turn.
  std::ifstream in(stream, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string out = bytes.str();
  size_t at = out.find("Indexing by:");
  ASSERT_NE(at, std::string::npos);
  for (const char* label : {"type", ", name", ", vendor", ", filename", ", date", ", change date", ", typedefs"}) {
    const size_t next = out.find(label, at);
    EXPECT_NE(next, std::string::npos) << label;
    if (next != std::string::npos) at = next;
  }
}

TEST_F(ProgramTerminalTest, AboutScreenAndBack) {
  auto s = start();
  s->send_keys({"h"});
  ASSERT_TRUE(s->wait_for_text("Strike any key to continue...")) << s->screen_text();
  const auto rows = s->rows();
  EXPECT_EQ(rows[23], framed(15, "Strike any key to continue..."));
  EXPECT_NE(rows[0].find(" The TrueType Shareware Catalog "), std::string::npos);
  EXPECT_NE(rows[1].find("*** "), std::string::npos);
  s->send_keys({"Escape"});
  EXPECT_TRUE(menu_ready(*s)) << s->screen_text();
  EXPECT_FALSE(s->exit_status().has_value());
}

TEST_F(ProgramTerminalTest, MonochromeSchemeWithSlashM) {
  auto s = start(reporting("./catshell /M"));
  const auto cells = s->capture_cells();
  // NORM w/n: white on black; HI +wu/n: the underline colour (blue) made bright on a colour
  // display, as the PC shows it.
  const auto& choice = cells[5][11];
  EXPECT_TRUE(choice.fg == kAnsiOf[7] || choice.fg == -1) << choice.fg;
  EXPECT_TRUE(choice.bg == kAnsiOf[0] || choice.bg == -1) << choice.bg;
  EXPECT_EQ(cells[1][25].fg, kAnsiOf[9]);
  EXPECT_EQ(row_of(cells, 1, 25, 8), "The True");
  EXPECT_TRUE(end_with(*s, "Escape")) << s->screen_text();
  EXPECT_NE(s->screen_text().find("ENDED 0 "), std::string::npos) << s->screen_text();
}

TEST_F(ProgramTerminalTest, TerminationSignalClosesTheTablesAndGivesTheTerminalBack) {
  auto s = start(reporting("a=$(stty -g); ./catshell; rc=$?; b=$(stty -g); [ \"$a\" = \"$b\" ] && echo MODES-BACK; (exit $rc)"));
  std::string shell_pid = s->tmux({"display", "-p", "-t", "app", "#{pane_pid}"});
  while (!shell_pid.empty() && shell_pid.back() == '\n') shell_pid.pop_back();
  std::string program_pid = run_output("pgrep -P " + shell_pid + " -x catshell");
  while (!program_pid.empty() && program_pid.back() == '\n') program_pid.pop_back();
  ASSERT_FALSE(program_pid.empty());
  ASSERT_EQ(std::system(("kill -TERM " + program_pid).c_str()), 0);
  ASSERT_TRUE(s->wait_for_text("ENDED ", 5000)) << s->screen_text();
  const std::string text = s->screen_text();
  EXPECT_NE(text.find("ENDED 143 "), std::string::npos) << text;  // ended by SIGTERM, after closing
  EXPECT_NE(text.find("MODES-BACK"), std::string::npos) << text;
  // The catalogue closed in order: its records and one end byte, as the header counts them.
  std::ifstream in(demo_ / "TRUETYPE.DBF", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string dbf = bytes.str();
  ASSERT_GT(dbf.size(), 32u);
  const auto u = [&](size_t at, int n) {
    size_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(dbf[at + size_t(i)]);
    return v;
  };
  EXPECT_EQ(dbf.size(), u(8, 2) + u(4, 4) * u(10, 2) + 1);
  EXPECT_EQ(dbf.back(), '\x1A');
}

TEST_F(ProgramTerminalTest, MissingCatalogueAsksToRetry) {
  fs::remove(demo_ / "TRUETYPE.DBF");
  TmuxSession::Options options;
  options.cwd = demo_.string();
  TmuxSession s(reporting("./catshell"), options);
  ASSERT_TRUE(s.wait_for_text("Retry? (Y/N)")) << s.screen_text();
  const std::string row = s.rows()[0];
  EXPECT_EQ(row.substr(0, 19), "Proc PRODNAME line ");
  EXPECT_NE(row.find(", open error TRUETYPE.DBF (2)"), std::string::npos) << row;
  EXPECT_EQ(row.substr(65, 12), "Retry? (Y/N)");
  s.send_keys({"n"});
  ASSERT_TRUE(s.wait_for_text("ENDED ")) << s.screen_text();
  EXPECT_EQ(s.screen_text().find("ENDED 0 "), std::string::npos) << s.screen_text();
  // The message stays readable in the terminal after the program has given it back.
  EXPECT_NE(s.screen_text().find(", open error TRUETYPE.DBF (2)"), std::string::npos) << s.screen_text();
}

// A terminal the program cannot draw on ends it at once with one line on standard error, before
// it opens any file of the collection: the pending entries stay pending, no index is built.
TEST_F(ProgramTerminalTest, UnusableTerminalEndsWithOneLineBeforeAnyFileIsTouched) {
  struct Case {
    const char* what;
    const char* term;
    const char* redirection;
  } const cases[] = {
      {"unknown terminal type", "unknown-xyz", ""},
      {"terminal without cursor addressing", "dumb", ""},
      {"standard input not a terminal", "tmux-256color", " </dev/null"},
      {"standard output not a terminal", "tmux-256color", " >/dev/null"},
  };
  ASSERT_TRUE(fs::exists(demo_ / "MORERECS.DBF"));
  const fs::path err = demo_.string() + ".err";
  const auto before = folder_state(demo_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxSession::Options options;
    options.cwd = demo_.string();
    options.term = c.term;
    TmuxSession s(reporting("./catshell" + std::string(c.redirection) + " 2>" + err.string()), options);
    ASSERT_TRUE(s.wait_for_text("ENDED ", 5000)) << s.screen_text();
    const std::string text = s.screen_text();
    const int code = std::atoi(text.c_str() + text.find("ENDED ") + 6);
    EXPECT_GT(code, 0) << text;
    EXPECT_LT(code, 128) << "ended by a signal: " << text;
    const std::string message = file_text(err);
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_EQ(message.rfind("catshell: ", 0), 0u) << message;
    EXPECT_NE(message.find("terminal"), std::string::npos) << message;
    EXPECT_TRUE(folder_state(demo_) == before) << "the collection's files changed";
    fs::remove(err);
  }
}

// Keys typed together at the record screen: the screen drops what was typed beyond the key
// it acts on, also what the terminal still held, so "nn" steps one entry.
TEST_F(ProgramTerminalTest, RecordScreenDiscardsKeysTypedTogether) {
  auto s = start();
  s->send_text("1");
  ASSERT_TRUE(s->wait_for_text("(Leave blank to browse programs starting from first)")) << s->screen_text();
  s->send_text("a");
  s->send_keys({"Enter"});
  ASSERT_TRUE(s->wait_for_text("N,PgDn,CR-Next")) << s->screen_text();
  const std::string first = s->rows()[2];
  const auto settled = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
  settled();
  s->send_text("n");
  ASSERT_TRUE(s->wait_until([&] { return s->rows()[2] != first; })) << s->screen_text();
  const std::string second = s->rows()[2];
  settled();
  s->send_text("p");
  ASSERT_TRUE(s->wait_until([&] { return s->rows()[2] == first; })) << s->screen_text();
  settled();
  s->send_text("nn");
  ASSERT_TRUE(s->wait_until([&] { return s->rows()[2] != first; })) << s->screen_text();
  settled();
  EXPECT_EQ(s->rows()[2], second) << s->screen_text();
}

// `demogen DIR --large N` writes a collection the program starts in, as the demo is: the program
// and its DOS tools stand beside the tables, the tools work there from a host shell, and the
// program builds its index files into that folder.
TEST(GeneratedCollection, LargeCatalogueStartsInItsOwnFolder) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (!fs::exists(kBuild / "demogen")) GTEST_SKIP() << "demogen is not built";
  char pattern[] = "/tmp/clXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  struct Removed {
    fs::path dir;
    ~Removed() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } const temporary{pattern};
  const fs::path& dir = temporary.dir;
  ASSERT_EQ(std::system(((kBuild / "demogen").string() + " " + (dir / "LARGE").string() + " --large 2000 >/dev/null").c_str()), 0);
  const fs::path collection = dir / "LARGE";
  for (const char* program : {"catshell", "unzip", "DOS/COMMAND.COM", "DOS/FORMAT.COM", "DOS/FD.EXE"})
    EXPECT_EQ(access((collection / program).c_str(), X_OK), 0) << program;
  const std::string listing = run_output("cd '" + collection.string() + "' && DOS/COMMAND.COM /c dir");
  EXPECT_NE(listing.find("TRUETYPE DBF"), std::string::npos) << listing;
  EXPECT_NE(listing.find("CATSHELL"), std::string::npos) << listing;

  {
    TmuxSession::Options options;
    options.cwd = collection.string();
    TmuxSession s("./catshell", options);
    ASSERT_TRUE(s.wait_for_text("Enter selection: R", 30000)) << s.screen_text();
    // Keys typed before the menu's field reads are discarded: the cursor stands in the field first.
    ASSERT_TRUE(s.wait_until([&] { return s.cursor().row == 19 && s.cursor().col == 22; }));
    for (const char* index : {"NAME.NTX", "VENDOR.NTX", "TYPE.NTX", "LIBNAME.NTX", "RELDATE.NTX", "ADDDATE.NTX"})
      EXPECT_TRUE(fs::is_regular_file(collection / index)) << index;
    s.send_keys({"R"});
    EXPECT_TRUE(s.wait_for_exit(10000)) << s.screen_text();
    EXPECT_EQ(s.exit_status(), 0);
  }
}

}  // namespace
