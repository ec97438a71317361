// Substitution of "&name" references in texts.
#include <algorithm>

#include "tests/expr/expr_fixture.h"

namespace rt::testing {
namespace {

class Substitute : public ExprTest {
 protected:
  void SetUp() override {
    ExprTest::SetUp();
    set_var("drive", Value::chr("A"));
    set_var("ffile", Value::chr("ARIAL.ZIP"));
    set_var("exedir", Value::chr("C:\\CAT"));
    set_var("defzipdriv", Value::chr("D:"));
    set_var("count", Value::number(5));
    set_var("outer", Value::chr("&drive.:"));
    set_var("pre", Value::chr("&DR"));
    set_var("empty", Value::chr(""));
  }
};

TEST_F(Substitute, References) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"&drive.:&ffile", "A:ARIAL.ZIP"},
      {"&exedir.\\unzip &ffile -o >nul", "C:\\CAT\\unzip ARIAL.ZIP -o >nul"},
      {"copy &defzipdrive.x", "copy D:x"},
      {"&DRIVE..", "A."},
      {"Indexing by disk # & file name", "Indexing by disk # & file name"},
      {"at the end &", "at the end &"},
      {"&&drive", "&A"},
      {"&count. files", "&count. files"},
      {"&nosuch.x &drive", "&nosuch.x A"},
      {"&outer.\\x", "A:\\x"},
      {"&pre.IVE", "A"},  // scanning goes on at the start of the inserted value
      {"[&empty.]", "[]"},
      {"&1x", "&1x"},
  };
  for (const Case& c : cases) EXPECT_EQ(substitute(c.text), c.want) << c.text;
}

TEST_F(Substitute, ValuesAsTheyAre) {
  set_var("ffile", Value::chr("X&DRIVE.ZIP"));  // a name from outside that holds an "&"
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"&drive.:&ffile", "A:X&DRIVE.ZIP"},
      {"&outer.\\x", "&drive.:\\x"},
      {"&pre.IVE", "&DRIVE"},
      {"&ffile.&drive", "X&DRIVE.ZIPA"},
  };
  for (const Case& c : cases) EXPECT_EQ(substitute_values_as_is(c.text), c.want) << c.text;
  EXPECT_EQ(substitute("&ffile"), "XAZIP");  // the rescanning form expands it
}

TEST_F(Substitute, SelfReferenceStops) {
  set_var("self", Value::chr("&self"));
  EXPECT_EQ(substitute("<&self>"), "<&self>");
  set_var("grow", Value::chr("x&grow."));
  std::string once = substitute("&grow.!");
  EXPECT_EQ(once.substr(once.size() - 7), "&grow.!");
  EXPECT_EQ(size_t(std::count(once.begin(), once.end(), 'x')), once.size() - 7);
  EXPECT_LE(once.size(), 65535u);
  set_var("two", Value::chr("&two&two"));  // would double at every level
  EXPECT_LE(substitute("&two").size(), 65535u);
  EXPECT_EQ(substitute("&drive"), "A");  // and nothing is left over for the next text
}

}  // namespace
}  // namespace rt::testing
