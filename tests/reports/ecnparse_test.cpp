// The description wrapper of the listing by type: what goes on the entry line after its prefix
// and what goes on the continuation lines, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/ecnparse.h"
#include "runtime/expr/value.h"
#include "runtime/screen/line_output.h"
#include "shell/catshell.h"
#include "tests/support/headless_program.h"

namespace {

// Joins n copies of s; an n of 0 gives an empty string.
std::string rep(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// first is what follows PREFIX on the entry line. The wrapper indents each continuation line with
// 14 blanks, and the expected text adds them back.
struct WrapCase {
  const char* what;
  std::string description;
  std::string first;                   // written on the entry line
  std::vector<std::string> continued;  // continuation lines without their 14 blanks
};

TEST(Ecnparse, WrapsAsTheListingLaysOut) {
  const std::string word9 = "abcdefghi ";
  const std::vector<WrapCase> cases = {
      {"empty: the entry line ends after its prefix", "", "", {}},
      {"45 characters without a break fit the entry line", rep("x", 45), rep("x", 45), {}},
      {"46 characters break at the last break within 45", rep(word9, 4) + "abcdef", rep(word9, 4), {"abcdef"}},
      {"a comma ends the line, the blank after it is dropped", rep("a", 44) + ", tail", rep("a", 44) + ",", {"tail"}},
      {"a blank ends the line and stays", rep("a", 43) + ", tail", rep("a", 43) + ", ", {"tail"}},
      {"no break in the first 45: all moves to the next line", rep("x", 50) + " end", "", {rep("x", 50) + " end"}},
      {"a remainder of 64 ends on one line", rep("x", 44) + " " + rep("y", 64), rep("x", 44) + " ", {rep("y", 64)}},
      {"a remainder of 65 breaks", rep("x", 44) + " " + rep("y", 30) + " " + rep("y", 34), rep("x", 44) + " ",
       {rep("y", 30) + " ", rep("y", 34)}},
      {"63 characters without a break stop the description", "short words " + rep("y", 70) + " more",
       "short words ", {}},
      {"cut after six lines", rep("word ", 100), rep("word ", 9), std::vector<std::string>(5, rep("word ", 12))},
      {"line breaks inside are written as they stand", "first part\r\nsecond part", "first part\r\nsecond part",
       {}},
      {"a short text keeps its leading blanks", "   lead", "   lead", {}},
      {"a long text loses them", "   " + rep(word9, 4) + "abcdefghi", rep(word9, 4), {"abcdefghi"}},
  };

  // Each of the six break characters ends a line; other punctuation does not.
  std::vector<WrapCase> all = cases;
  // 44 b's plus the character make 45, so a break character ends the entry line exactly there.
  for (char ch : std::string(" ,;:/-")) all.push_back({"break character", rep("b", 44) + ch + rep("c", 10),
                                                       rep("b", 44) + ch, {rep("c", 10)}});
  // With no break within 45 characters, the whole text starts on the first continuation line.
  for (char ch : std::string(".!)_"))
    all.push_back({"no break character", rep("b", 44) + ch + rep("c", 10), "", {rep("b", 44) + ch + rep("c", 10)}});

  test_support::HeadlessProgram pc;
  shell::ERRORSYS();
  for (const WrapCase& c : all) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.description);
    std::string written;
    // Output goes only to WRAP.TXT, with the console off. line_output starts its line with CR LF,
    // so the expected text begins "\r\nPREFIX" and the file ends with 1Ah.
    pc.run([&] {
      rt::set_alternate_file("WRAP.TXT");
      rt::set_alternate(true);
      rt::set_console(false);
      rt::line_output({rt::Value::chr("PREFIX")});
      std::string pstring = c.description;
      reports::ECNPARSE(pstring);
      rt::set_alternate(false);
      rt::set_alternate_file("");
      rt::set_console(true);
    });
    std::string expected = "\r\nPREFIX" + c.first;
    for (const std::string& line : c.continued) expected += "\r\n" + std::string(14, ' ') + line;
    EXPECT_EQ(pc.read_file("WRAP.TXT"), expected + "\x1a");
  }
}

}  // namespace
