// The services called by name from expressions held as text.
#include <gtest/gtest.h>

#include <string>

#include "runtime/errors/errors.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/achoice.h"
#include "runtime/files/lowfile.h"
#include "tests/screen/pc_fixture.h"

namespace {

class FunctionsTest : public chooser_test::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    rt::reset_errors();
    rt::reset_variables();
    rt::register_chooser_functions();
  }
  void TearDown() override {
    rt::close_low_files();
    PcFixture::TearDown();
  }
};

TEST_F(FunctionsTest, TextFunctionsGiveTheirTexts) {
  struct Case {
    const char* expression;
    const char* expected;
  };
  // The strtran cases collapse the doubled backslash inside the quoted text to one. They also show
  // that replacements do not overlap: "aaa" with "aa" gives "ba".
  const Case cases[] = {
      {"memoline('The quick brown fox', 10, 2, 4, .T.)", "brown fox "},
      {"memoline('The quick brown fox', 10, 3, 4, .T.)", ""},
      {"memoline('abc', 4, 1, 4, .T.)", ""},
      {R"(strtran('C:\\deleteme.!!!', '\\', '\'))", R"(C:\deleteme.!!!)"},
      {"strtran('aaa', 'aa', 'b')", "ba"},
  };
  for (const Case& c : cases) {
    const rt::Value v = rt::eval_text(c.expression);
    ASSERT_TRUE(v.is_char()) << c.expression;
    EXPECT_EQ(v.str, c.expected) << c.expression;
  }
}

TEST_F(FunctionsTest, FileFunctionsReportThroughValues) {
  // The directory test as the program writes it, on a directory that exists and one that does not.
  for (const char* dir : {"C:\\", "C:\\NOSUCH"}) {
    // Only the root of the booted drive exists; C:\NOSUCH does not, so fcreate fails there.
    const bool exists = std::string(dir) == "C:\\";
    rt::set_var("PATHNAME", rt::Value::chr(dir));
    // The pathname "C:\" plus '\deleteme.!!!' yields a doubled backslash, which strtran turns back
    // into one before the file is created.
    const rt::Value h = rt::eval_text(R"(fcreate(strtran(pathname + '\deleteme.!!!', '\\', '\'), 0))");
    ASSERT_TRUE(h.is_num()) << dir;
    // A handle below zero marks a failed create.
    EXPECT_EQ(h.num >= 0, exists) << dir;
    rt::set_var("H", h);
    const rt::Value code = rt::eval_text("ferror()");
    ASSERT_TRUE(code.is_num());
    // ferror reports 0 after the successful create and 3 after the create in the missing
    // directory.
    EXPECT_EQ(code.num, exists ? 0 : 3) << dir;
    const rt::Value closed = rt::eval_text("fclose(h)");
    ASSERT_TRUE(closed.is_logic());
    EXPECT_EQ(closed.logic, exists) << dir;
  }
  // The host file from the first pass may carry either letter case.
  EXPECT_TRUE(host_exists("DELETEME.!!!") || host_exists("deleteme.!!!"));
  const rt::Value count = rt::eval_text("adir('*.!!!')");
  ASSERT_TRUE(count.is_num());
  EXPECT_EQ(count.num, 1);
  const rt::Value space = rt::eval_text("diskspace(0) > 0");
  ASSERT_TRUE(space.is_logic());
  EXPECT_TRUE(space.logic);
}

}  // namespace
