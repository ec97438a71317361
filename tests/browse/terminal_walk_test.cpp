// A new user's walk in a real terminal: the built catshell in tmux at 80x25 on a fresh demo
// collection, a name lookup to the record screen and on to the next entry, then the type picker
// and the browse by type in monochrome.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/tmux_session.h"

namespace {

using testing_support::TmuxSession;
namespace fs = std::filesystem;

const fs::path kBuild = CAT_BINARY_DIR;

class TerminalWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kBuild / "catshell") || !fs::exists(kBuild / "demogen")) GTEST_SKIP() << "catshell or demogen not built";
    char pattern[] = "/tmp/bwalkXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    demo_ = pattern;
    ASSERT_EQ(std::system(((kBuild / "demogen").string() + " " + demo_.string() + " --no-zip >/dev/null").c_str()), 0);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!demo_.empty()) fs::remove_all(demo_, ignored);
  }

  std::unique_ptr<TmuxSession> start(const std::string& command) {
    TmuxSession::Options options;
    options.cwd = demo_.string();
    auto s = std::make_unique<TmuxSession>(command, options);
    EXPECT_TRUE(s->wait_for_text("Enter selection:", 15000)) << s->screen_text();
    // The menu discards keys typed before its field reads: wait for the cursor in the field.
    s->wait_until([&] { return s->cursor().row == 19 && s->cursor().col == 22; });
    return s;
  }

  fs::path demo_;
};

TEST_F(TerminalWalk, NameLookupToTheRecordScreenAndOn) {
  auto s = start("./catshell");
  s->send_text("1");
  ASSERT_TRUE(s->wait_for_text("Enter first few letters of the program's name:"));
  ASSERT_TRUE(s->wait_for_text("(Leave blank to browse programs starting from first)"));
  s->send_text("ald");
  s->send_keys({"Enter"});
  ASSERT_TRUE(s->wait_for_text("N,PgDn,CR-Next P,PgUp-Previous")) << s->screen_text();
  auto rows = s->rows();
  // The first name beginning ALD in name order, typed in lower case.
  EXPECT_EQ(rows[2].find("  Name Aldine "), std::string("║").size()) << s->screen_text();
  EXPECT_NE(rows[0].find(" The TrueType Shareware Catalog "), std::string::npos);
  EXPECT_NE(rows[3].find("Vendor  "), std::string::npos);
  const std::string first = rows[2];
  s->send_keys({"Down"});
  ASSERT_TRUE(s->wait_until([&] { return s->rows()[2] != first && s->rows()[23].find("N,PgDn") != std::string::npos; }));
  EXPECT_NE(s->rows()[2].find("Name "), std::string::npos);
  s->send_keys({"Up"});
  ASSERT_TRUE(s->wait_until([&] { return s->rows()[2] == first; }));
  s->send_keys({"Escape"});
  ASSERT_TRUE(s->wait_for_text("Enter selection:"));
}

TEST_F(TerminalWalk, TypePickerAndBrowseByTypeInMonochrome) {
  auto s = start("./catshell /M");
  s->send_text("3");
  ASSERT_TRUE(s->wait_for_text("Use arrow keys to highlight the type you")) << s->screen_text();
  ASSERT_TRUE(s->wait_for_text("Blackletter"));
  s->send_text("s");  // the first type beginning S
  ASSERT_TRUE(s->wait_until([&] { return s->rows()[2].find("Sans Serif") != std::string::npos; })) << s->screen_text();
  // Highlighted black on white (REVERSE is "n/w" in both schemes); the type below it not.
  const auto highlighted = [](const testing_support::TerminalCell& c) { return c.reverse || (c.bg == 7 && c.fg == 0); };
  EXPECT_TRUE(s->wait_until([&] { return highlighted(s->capture_cells()[2][2]); }));
  const auto below = s->capture_cells()[3][2];
  EXPECT_FALSE(highlighted(below)) << below.fg << "/" << below.bg;
  s->send_keys({"Escape"});
  ASSERT_TRUE(s->wait_for_text("Enter selection:"));
  s->wait_until([&] { return s->cursor().row == 19 && s->cursor().col == 22; });
  s->send_text("7");
  ASSERT_TRUE(s->wait_for_text("0 file size means the product is not in your library or update.")) << s->screen_text();
  EXPECT_NE(s->rows()[1].find("Product Type"), std::string::npos);
  s->send_keys({"Enter"});
  ASSERT_TRUE(s->wait_for_text("N,PgDn,CR-Next")) << s->screen_text();
  s->send_keys({"Escape"});
  ASSERT_TRUE(s->wait_for_text("Select with arrow keys PgUp,PgDn")) << s->screen_text();
  s->send_keys({"Escape"});
  ASSERT_TRUE(s->wait_for_text("Enter selection:"));
}

}  // namespace
