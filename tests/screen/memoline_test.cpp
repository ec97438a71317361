// Breaking memo texts into screen lines.
#include <gtest/gtest.h>

#include <string>

#include "runtime/screen/memoline.h"

namespace {

// One MEMOLINE call: the text laid out at width with tab_size and wrap on or off, asking for line
// number line counted from 1.
struct LineCase {
  const char* what;
  std::string text;
  int width;
  int tab_size;
  bool wrap;
  int line;
  // The expected line before padding; `exists` false means the line is past the end.
  std::string expected;
  // Defaults to true, so only the cases past the end or with bad arguments set it.
  bool exists = true;
};

class MemoLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(MemoLineTest, GivesTheLinePaddedToTheWidth) {
  const LineCase& c = GetParam();
  const std::string got = rt::MEMOLINE(c.text, c.width, c.line, c.tab_size, c.wrap);
  if (!c.exists) {
    EXPECT_EQ(got, "") << c.what;
    return;
  }
  // Any existing line comes back exactly width characters long.
  ASSERT_EQ(int(got.size()), c.width) << c.what;
  EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.what;
  EXPECT_EQ(got.find_first_not_of(' ', c.expected.size()), std::string::npos) << c.what << ": padding is blanks";
}

// The soft break: byte 8Dh followed by LF. The byte alone is an ordinary character.
const std::string kSoft = "\x8d\n";

// Worked examples: "The quick brown fox" at width 10 breaks at the last blank into "The quick" and
// "brown fox". "a\tb" with tab size 4 puts b at column 4; tab sizes below 3 act as 2; tab size 8
// at width 5 gives 4 blanks here. Without wrap the text is cut at the width, mid-word.
INSTANTIATE_TEST_SUITE_P(
    Breaks, MemoLineTest,
    testing::Values(
        LineCase{"empty memo, first line", "", 74, 4, true, 1, "", false},
        LineCase{"empty memo, later line", "", 74, 4, true, 4, "", false},
        LineCase{"short text", "Hello world", 20, 4, true, 1, "Hello world"},
        LineCase{"line beyond the end", "Hello world", 20, 4, true, 2, "", false},
        LineCase{"line number 0", "Hello world", 20, 4, true, 0, "", false},
        LineCase{"wrap at the last blank", "The quick brown fox", 10, 4, true, 1, "The quick"},
        LineCase{"wrapped rest", "The quick brown fox", 10, 4, true, 2, "brown fox"},
        LineCase{"exact width is one line", "abcde", 5, 4, true, 1, "abcde"},
        LineCase{"exact width has no second line", "abcde", 5, 4, true, 2, "", false},
        LineCase{"blank just past the width is dropped", "abcde fgh", 5, 4, true, 2, "fgh"},
        LineCase{"long word cut at the width", "abcdefghijkl", 5, 4, true, 1, "abcde"},
        LineCase{"long word continues", "abcdefghijkl", 5, 4, true, 2, "fghij"},
        LineCase{"long word ends", "abcdefghijkl", 5, 4, true, 3, "kl"},
        LineCase{"long word after a short one moves down", "ab cdefghij", 5, 4, true, 1, "ab"},
        LineCase{"then is cut at the width", "ab cdefghij", 5, 4, true, 2, "cdefg"},
        LineCase{"and ends", "ab cdefghij", 5, 4, true, 3, "hij"},
        LineCase{"trailing blanks fill the width", "ab   ", 5, 4, true, 1, "ab   "},
        LineCase{"blanks beyond the width start the next line", "ab      cd", 5, 4, true, 2, "  cd"},
        LineCase{"tab to the next stop", "a\tb", 10, 4, true, 1, "a   b"},
        LineCase{"tab at the start", "\tx", 10, 4, true, 1, "    x"},
        LineCase{"tab size below 3 becomes 2", "a\tb", 10, 1, true, 1, "a b"},
        LineCase{"tab size 0 becomes 2", "abc\tb", 10, 0, true, 1, "abc b"},
        LineCase{"tab size not below the width", "\tx", 5, 8, true, 1, "    x"},
        LineCase{"tab is a break point", "abc\tdefgh", 8, 4, true, 1, "abc"},
        LineCase{"after the tab", "abc\tdefgh", 8, 4, true, 2, "defgh"},
        LineCase{"hard break", "one\r\ntwo", 20, 4, true, 2, "two"},
        LineCase{"CR alone ends a line", "one\rtwo", 20, 4, true, 2, "two"},
        LineCase{"empty line between hard breaks", "one\r\n\r\ntwo", 20, 4, true, 2, ""},
        LineCase{"line after the empty one", "one\r\n\r\ntwo", 20, 4, true, 3, "two"},
        LineCase{"no line after a final break", "one\r\n", 20, 4, true, 2, "", false},
        LineCase{"soft break is a blank", "one" + kSoft + "two", 20, 4, true, 1, "one two"},
        LineCase{"soft break where the line is full", "abcde" + kSoft + "fg", 5, 4, true, 2, "fg"},
        LineCase{"8Dh without LF is a character", "a\x8d" "b", 20, 4, true, 1, "a\x8d" "b"},
        LineCase{"no wrap cuts at the width", "ab cdefg", 5, 4, false, 1, "ab cd"},
        LineCase{"no wrap continues", "ab cdefg", 5, 4, false, 2, "efg"},
        LineCase{"width below 5", "abc", 4, 4, true, 1, "", false},
        LineCase{"width above 254", "abc", 255, 4, true, 1, "", false}),
    [](const testing::TestParamInfo<LineCase>& info) { return "case" + std::to_string(info.index); });

// Whatever the width, no produced line may exceed it, and the non-blank characters must come back
// in order.
TEST(MemoLines, EveryLineFitsTheWidthAndNoTextIsLost) {
  // A description with words, tabs, soft and hard breaks: whatever the width, each line fits
  // and the words come back in order.
  const std::string text =
      "Fonts\tfor titles and body text." + kSoft + "Includes a Postscript-compatible" +
      " set\r\n\r\nRegistration: $25 by check or money order; supercalifragilisticexpialidocious";
  // Widths from 5 up include ones narrower than the long word, so it must be cut across lines.
  for (int width : {5, 7, 12, 30, 74}) {
    // memo_lines gives every line at once, with the layout in the order width, tab size, wrap.
    const auto lines = rt::memo_lines(text, rt::MemoLayout{width, 4, true});
    std::string joined;
    for (const auto& l : lines) {
      EXPECT_LE(int(l.size()), width);
      // Only non-blank characters are gathered, since breaks drop blanks and tabs add them.
      for (char c : l)
        if (c != ' ') joined += c;
    }
    std::string expected;
    // The characters removed from the source are the ones that become breaks or blanks: blank,
    // tab, CR, LF and 8Dh.
    for (char c : text)
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\x8d') expected += c;
    EXPECT_EQ(joined, expected) << "width " << width;
  }
}

}  // namespace
