// Which terminals the program can draw on: the terminal descriptions of the system, and small
// ones compiled here with tic, each lacking one thing the screen needs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/terminal/term_keys.h"

namespace {

namespace fs = std::filesystem;

// The whole suite shares folder_ and compiled_, which are set up once before its first test and
// removed after its last.
class UndrivableReason : public ::testing::Test {
 protected:
  // Compiles the test descriptions into a folder of their own, searched before the system's.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tinfoXXXXXX";
    // When no folder can be made, folder_ stays empty and compiled_ false, so the test that needs
    // the compiled entries skips.
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    const fs::path source = folder_ / "test.ti";
    // t-a has cursor addressing and clearing. Each other entry differs from it in one thing: t-b
    // has no clear, t-c is marked hard copy (hc), and t-d is marked generic (gn).
    std::ofstream(source) << "t-a|cursor addressing and clearing, cup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[J,\n"
                             "t-b|cursor addressing only, cup=\\E[%i%p1%d;%p2%dH,\n"
                             "t-c|a printing terminal, hc, cup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[J,\n"
                             "t-d|a generic type, gn, cup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[J,\n";
    // tic writes the compiled entries under db, and its messages are thrown away. compiled_ is
    // true only when tic exits with 0.
    const std::string command = "tic -x -o " + (folder_ / "db").string() + " " + source.string() + " 2>/dev/null";
    compiled_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    // Uses the error_code overload so that a failed cleanup does not throw.
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  static inline fs::path folder_;
  static inline bool compiled_ = false;
};

// Only one word of the reason is checked. A refusal must also name the terminal and fit on one
// line.
TEST_F(UndrivableReason, ScreenTerminalsPassOthersAreNamedWithTheReason) {
  struct Case {
    const char* term;
    const char* reason;  // a word of the reason; nullptr: the terminal will do
  } const cases[] = {
      {"xterm-256color", nullptr}, {"tmux-256color", nullptr}, {"screen", nullptr},
      {"linux", nullptr},          {"vt100", nullptr},         {"xterm-mono", nullptr},
      {"dumb", "cursor"},          {"unknown-xyz", "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const std::string why = pc::term::undrivable_reason(c.term, STDERR_FILENO);
    if (c.reason == nullptr) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
      EXPECT_NE(why.find(c.term), std::string::npos) << why;
      EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
  }
}

TEST_F(UndrivableReason, DescriptionsLackingWhatTheScreenNeeds) {
  if (!compiled_) GTEST_SKIP() << "tic is not installed";
  const char* saved = std::getenv("TERMINFO");
  const std::string saved_value = saved ? saved : "";
  // With TERMINFO pointing at the compiled entries, the t-* names are found. t-none was never
  // compiled, so it must be reported unknown.
  setenv("TERMINFO", (folder_ / "db").c_str(), 1);
  struct Case {
    const char* term;
    const char* reason;
  } const cases[] = {
      {"t-a", nullptr}, {"t-b", "clear"}, {"t-c", "printing"}, {"t-d", "generic"},
      {"t-none", "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const std::string why = pc::term::undrivable_reason(c.term, STDERR_FILENO);
    if (c.reason == nullptr)
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  // TERMINFO is process-wide, so its earlier value, or its absence, is put back.
  if (saved)
    setenv("TERMINFO", saved_value.c_str(), 1);
  else
    unsetenv("TERMINFO");
}

}  // namespace
