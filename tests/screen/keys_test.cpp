// Keys: INKEY, LASTKEY, KEYBOARD, wait, the break key and Ctrl-S.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/keys.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/screen.h"
#include "tests/support/headless_program.h"

namespace {

using rt::Value;
using test_support::Ending;
using test_support::HeadlessProgram;

// Pads a text with blanks to the 80 columns of a screen row so that whole rows can be compared.
std::string padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

TEST(Inkey, GivesTheCodesOfTheKeyTableAndRecordsTheLastKey) {
  struct Case {
    const char* key;
    int code;
  };
  // Each key name is paired with the code inkey must give. F2 and F10 give negative codes, Ctrl-C
  // shares 3 with PgDn, and the character C8h comes back as 200.
  const Case cases[] = {{"a", 97},   {"Enter", 13},     {"Esc", 27},       {"Home", 1},     {"End", 6},
                        {"PgDn", 3}, {"PgUp", 18},      {"Up", 5},         {"Down", 24},     {"F1", 28},
                        {"F2", -1},  {"F10", -9},       {"Ctrl-Home", 29}, {"Ctrl-C", 3},   {"\xC8", 200}};
  HeadlessProgram pc;
  // Every key is queued before the program runs and is then read inside run in the same order.
  for (const auto& c : cases) pc.press(c.key);
  std::vector<int> codes;
  pc.run([&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      // inkey(0) waits for a key, and last_key must equal it at once.
      codes.push_back(rt::inkey(0));
      EXPECT_EQ(rt::last_key(), codes.back());
    }
  });
  ASSERT_EQ(codes.size(), std::size(cases));
  for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i], cases[i].code) << cases[i].key;
}

TEST(Inkey, WithoutWaitingGivesZeroAndKeepsTheLastKey) {
  HeadlessProgram pc;
  // Type-ahead is already waiting, so inkey with a negative wait returns 'q' at once and 0 on the
  // next call.
  pc.type_ahead("q");
  EXPECT_EQ(rt::inkey(-1), 'q');
  EXPECT_EQ(rt::inkey(-1), 0);
  EXPECT_EQ(rt::inkey(0.01), 0);  // nothing came in time
  // Reads that found no key leave last_key at the last key actually read.
  EXPECT_EQ(rt::last_key(), 'q');
}

TEST(Keyboard, StuffedKeysReplaceEverythingPendingAndComeFirst) {
  HeadlessProgram pc;
  pc.type_ahead("old");
  pc.type("z");
  std::string got;
  auto result = pc.run([&] {
    // keyboard replaces the pending "old" with "ab;", and ';' comes back as '\r'. The "z" typed
    // later follows, giving "ab\rz".
    rt::keyboard("ab;");
    for (int i = 0; i < 4; ++i) got += char(rt::inkey(0));
    // The empty text empties the queue, so the last inkey finds nothing and the run ends with
    // input exhausted.
    rt::keyboard("");
    rt::inkey(0);
  });
  EXPECT_EQ(result.ending, Ending::kInputExhausted);
  EXPECT_EQ(got, "ab\rz");
}

TEST(Wait, EchoesACharacterKeyThroughLineOutput) {
  struct Case {
    const char* key;
    std::string returned;
    std::string echoed;
  };
  // F2 has no character, so wait returns the empty text and echoes a blank. Enter returns "\r" but
  // also echoes a blank.
  const Case cases[] = {{"x", "x", "x"}, {"F2", "", " "}, {"Enter", "\r", " "}};
  for (const auto& c : cases) {
    HeadlessProgram pc;
    rt::clear_screen();
    // Puts the cursor at row 4, column 10, so the echo lands in a known cell.
    rt::say(4, 10, "");
    pc.press(c.key);
    Value got;
    pc.run([&] { got = rt::wait_key(); });
    EXPECT_EQ(got.str, c.returned) << c.key;
    EXPECT_EQ(pc.row_text(4).substr(10, 1), c.echoed) << c.key;
    EXPECT_EQ(rt::last_key(), ::pc::keys::inkey_code(test_support::key_named(c.key)));
  }
}

TEST(BreakKey, PausesWithTheContinuePromptWhereverItIsNoticed) {
  struct Case {
    const char* answer;
    Ending ending;
  };
  // "y", "t" and "T" answer the continue prompt so that the program returns. Enter and "n" end the
  // program.
  const Case cases[] = {{"y", Ending::kReturned}, {"t", Ending::kReturned}, {"T", Ending::kReturned},
                        {"Enter", Ending::kProgramEnd}, {"n", Ending::kProgramEnd}};
  // Noticed by a check (clear screen, line output, record copies) among keys typed earlier,
  // and by a key read.
  for (bool while_reading : {false, true}) {
    for (const auto& c : cases) {
      HeadlessProgram pc;
      rt::say(9, 33, "");
      // Reading: the break key comes as a key press, the answer follows, and "k" is typed
      // afterwards. Checking: "ab" is already waiting ahead of the break key.
      if (while_reading) {
        pc.press("Alt-C");
        pc.press(c.answer);
        pc.type("k");
      } else {
        pc.type_ahead("ab");
        pc.type_ahead_key("Alt-C");
        pc.press(c.answer);
      }
      int key = -1;
      auto result = pc.run([&] {
        // Names the current procedure for the pause message.
        rt::Procedure p("CUSTEDIT");
        if (while_reading)
          key = rt::inkey(0);
        else
          rt::check_break();
        key = rt::inkey(-1);  // keys typed before the pause were discarded
        if (while_reading) key = rt::last_key();
      });
      EXPECT_EQ(result.ending, c.ending) << c.answer;
      // Cases that ended the program leave nothing more to check.
      if (c.ending != Ending::kReturned) continue;
      EXPECT_EQ(key, while_reading ? 'k' : 0) << c.answer;
      // After the answer, the prompt is erased from row 0 and the cursor returns to where say left
      // it.
      EXPECT_EQ(pc.row_text(0), padded(""));
      EXPECT_EQ(rt::row(), 9);
      EXPECT_EQ(rt::col(), 33);
    }
  }
}

TEST(BreakKey, ShowsTheProcedureAndLine) {
  HeadlessProgram pc;
  pc.type_ahead_key("Alt-C");
  int line = 0;
  auto result = pc.run([&] {
    rt::Procedure p("diskgen");
    // Records the source line of the line_output call below, which the pause message must show.
    line = int(std::source_location::current().line()) + 1;
    rt::line_output({Value::chr("x")});
  });
  // The prompt is never answered, so the run ends on exhausted input.
  EXPECT_EQ(result.ending, Ending::kInputExhausted);
  // The procedure name appears in capitals, and columns 61 to 72 of the message row hold the
  // continue prompt.
  std::string expected = padded("proc DISKGEN line " + std::to_string(line) + ", paused...");
  expected.replace(61, 12, "  Continue? ");
  EXPECT_EQ(pc.row_text(0), expected);
}

TEST(BreakKey, IsAnOrdinaryKeyWhenSwitchedOff) {
  HeadlessProgram pc;
  // With the break key switched off, Alt-C reaches inkey like any other key.
  rt::set_break_key(false);
  pc.press("Alt-C");
  int key = -1;
  auto result = pc.run([&] { key = rt::inkey(0); });
  EXPECT_EQ(result.ending, Ending::kReturned);
  EXPECT_EQ(key, 0);  // a key without a code
}

TEST(CtrlS, WaitsForAnyKeyWhenItIsTheNextKey) {
  HeadlessProgram pc;
  pc.type_ahead_key("Ctrl-S");
  pc.type("q");
  pc.type("r");
  int after = 0;
  auto result = pc.run([&] {
    // The Ctrl-S pause consumes "q", so "r" is the next key read.
    rt::clear_screen();  // notices Ctrl-S and takes "q" to go on
    after = rt::inkey(0);
  });
  EXPECT_EQ(result.ending, Ending::kReturned);
  EXPECT_EQ(after, 'r');
}

TEST(ScreenFunctions, AreCallableFromExpressions) {
  for (bool colour : {true, false}) {
    // Runs once with colour and once without; ISCOLOR() must follow that option.
    HeadlessProgram pc(HeadlessProgram::Options{colour, {}});
    rt::say(6, 12, "abc");
    pc.type_ahead("k");
    EXPECT_EQ(rt::eval_text("ROW()").num, 6);
    // "abc" said at column 12 leaves the cursor at column 15.
    EXPECT_EQ(rt::eval_text("COL()").num, 15);
    EXPECT_EQ(rt::eval_text("ISCOLOR()").logic, colour);
    // INKEY() called from an expression takes the waiting 'k'. LASTKEY() then repeats it, and a
    // second INKEY() finds nothing and gives 0.
    EXPECT_EQ(rt::eval_text("INKEY()").num, 'k');
    EXPECT_EQ(rt::eval_text("LASTKEY()").num, 'k');
    EXPECT_EQ(rt::eval_text("INKEY()").num, 0);
  }
}

}  // namespace
