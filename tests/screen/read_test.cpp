// The READ cycle driven through the headless console.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/keys.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/read.h"
#include "runtime/screen/screen.h"
#include "tests/support/headless_program.h"

namespace {

using rt::Value;
using test_support::Ending;
using test_support::HeadlessProgram;

// The variable must exist, since the result of find_var is used without a check.
std::string text_of(const char* name) { return rt::find_var(name)->str; }

TEST(ReadMenuAnswer, OneKeyFillsTheFieldAndAnAcceptedKeyEndsTheRead) {
  HeadlessProgram pc;
  rt::set_var("CHOICE", Value::chr(" "));
  pc.type("x");  // refused by the validity test: the user stays in the field
  pc.type("h");  // made a capital by the picture, accepted
  auto result = pc.run([] {
    // A one-position field. The "!" picture makes a letter a capital, and the test accepts digits,
    // N, H, R, D or character 200.
    rt::get_field(12, 40, "choice", "!", "choice$'1234567890NHRD' .or.choice=chr(200)");
    rt::read_fields();
  });
  EXPECT_EQ(result.ending, Ending::kReturned);
  EXPECT_EQ(text_of("CHOICE"), "H");
  EXPECT_EQ(rt::last_key(), 'h');
  EXPECT_EQ(pc.cursor_row(), 23);
  EXPECT_EQ(pc.cursor_col(), 0);
  // Ending the READ leaves no pending GET fields.
  EXPECT_EQ(rt::pending_field_count(), 0u);
  EXPECT_EQ(pc.row_text(12).substr(40, 1), "H");
  EXPECT_EQ(pc.attr(12, 40), 0x70);  // the enhanced colour
}

TEST(ReadMenuAnswer, ARefusedKeyKeepsTheUserInTheFieldWithTheValueStored) {
  struct Case {
    const char* keys;
    const char* valid;
    Ending ending;
    const char* stored;
  };
  // A refused key leaves the user in the field, so the run exhausts its keys, but the variable
  // already holds the capital. A test value that is a character counts as false, and an empty test
  // accepts anything.
  const Case cases[] = {
      {"x", "choice$'123'", Ending::kInputExhausted, "X"},
      {"2", "choice$'123'", Ending::kReturned, "2"},
      {"\xC8", "choice$'123' .or.choice=chr(200)", Ending::kReturned, "\xC8"},
      {"x", "choice", Ending::kInputExhausted, "X"},       // a validity value that is no logical counts as false
      {"x", "", Ending::kReturned, "X"},
  };
  for (const auto& c : cases) {
    HeadlessProgram pc;
    rt::set_var("CHOICE", Value::chr(" "));
    pc.type(c.keys);
    auto result = pc.run([&] {
      rt::get_field(5, 5, "choice", "!", c.valid);
      rt::read_fields();
    });
    EXPECT_EQ(result.ending, c.ending) << c.keys << " " << c.valid;
    EXPECT_EQ(text_of("CHOICE"), c.stored) << c.keys << " " << c.valid;
  }
}

// After a refused key the user types the value the field started with: that value replaces the
// refused one and passes the test, in every validity-checked field of the program.
TEST(ReadMenuAnswer, TheStartingValueTypedAfterARefusedOneIsStoredAndAccepted) {
  struct Case {
    const char* variable;
    const char* start;
    const char* valid;
    const char* keys;
    const char* stored;
  };
  // Each case types a refused key and then the start value, which must end the READ. "x\rr" first
  // presses Enter on the refused "X", which is refused again. FORMAT is refused twice.
  const Case cases[] = {
      {"CHOICE", "R", "choice$'1234567890HRD' .or.choice=chr(200)", "xr", "R"},
      {"CHOICE", "R", "choice$'1234567890NHRD' .or.choice=chr(200)", "x\rr", "R"},  // Enter on the refused value first
      {"CHOICE", "R", "choice$'123456R'", "7r", "R"},
      {"ANSR", "L", "ansr$'AL'", "ql", "L"},
      {"ANSR", "F", "ansr$'FR'", "xf", "F"},
      {"TIGHT", "Y", "tight$'YN'", "ay", "Y"},
      {"REINDEX", "N", "reindex$'YN'", "zn", "N"},
      {"FORMAT", "Y", "format$'YN'", "xxy", "Y"},  // refused twice
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + " " + c.keys);
    HeadlessProgram pc;
    // The start value must be set before get_field reads the variable.
    rt::set_var(c.variable, Value::chr(c.start));
    pc.type(c.keys);
    auto result = pc.run([&] {
      rt::get_field(12, 22, c.variable, "!", c.valid);
      rt::read_fields();
    });
    EXPECT_EQ(result.ending, Ending::kReturned);
    EXPECT_EQ(text_of(c.variable), c.stored);
  }
}

TEST(ReadEscape, StoresTheTypedTextEndsAtOnceAndLeavesLastKey27) {
  HeadlessProgram pc;
  rt::set_var("ANSR", Value::chr("    "));
  rt::set_var("OTHER", Value::chr("keep"));
  pc.type("ab");
  pc.press("Esc");
  auto result = pc.run([] {
    rt::get_field(3, 3, "ansr", "!!!!", "ansr$'AL'");  // would refuse "AB": Esc skips the test
    rt::get_field(4, 3, "other");
    rt::read_fields();
  });
  EXPECT_EQ(result.ending, Ending::kReturned);
  // Esc stores "AB" padded to the four places without running the test. The second field is never
  // entered and keeps "keep".
  EXPECT_EQ(text_of("ANSR"), "AB  ");
  EXPECT_EQ(text_of("OTHER"), "keep");
  EXPECT_EQ(rt::last_key(), 27);
}

TEST(ReadEscape, IsIgnoredWithTheEscapeSettingOff) {
  HeadlessProgram pc;
  // With escape off, Esc is passed over; "x" overwrites the first of "ab", and Enter ends the
  // READ, so the last key is 13.
  rt::set_escape(false);
  rt::set_var("NAME", Value::chr("ab"));
  pc.press({"Esc", "x", "Enter"});
  auto result = pc.run([] {
    rt::get_field(3, 3, "name");
    rt::read_fields();
  });
  EXPECT_EQ(result.ending, Ending::kReturned);
  EXPECT_EQ(text_of("NAME"), "xb");
  EXPECT_EQ(rt::last_key(), 13);
}

// The keys that end a READ leave the fields after the current one untouched; each tests the
// field first, so a refused value keeps the user there.
TEST(ReadEnd, PageKeysAndTheirControlKeysEndTheReadAfterTheTest) {
  // One-position field: "n" and the ending key are both refused, Left stays in the field, and "y"
  // is accepted and moves on to SECOND, where the keys run out.
  for (const char* key : {"PgDn", "PgUp", "Ctrl-R", "Ctrl-C", "Ctrl-W"}) {
    HeadlessProgram pc;
    rt::set_var("FIRST", Value::chr(" "));
    rt::set_var("SECOND", Value::chr("  "));
    pc.type("n");
    pc.press(key);  // refused: "N" is not in the list
    pc.press("Left");
    pc.type("y");   // typed into the last position: leaves the field forward
    auto result = pc.run([] {
      rt::get_field(3, 3, "first", "!", "first$'Y'");
      rt::get_field(4, 3, "second");
      rt::read_fields();
    });
    // "y" filled the only position and left the field; the READ went on to the second field.
    EXPECT_EQ(result.ending, Ending::kInputExhausted) << key;
    EXPECT_EQ(text_of("FIRST"), "Y") << key;
    EXPECT_EQ(text_of("SECOND"), "  ") << key;
  }
  // Two-position field: "y" fills only the first position, so the field is still current when the
  // ending key tests "Y " and ends the READ. The key's code becomes the last key.
  for (const char* key : {"PgDn", "PgUp", "Ctrl-R", "Ctrl-C", "Ctrl-W"}) {
    HeadlessProgram pc;
    rt::set_var("FIRST", Value::chr("  "));
    rt::set_var("SECOND", Value::chr("  "));
    pc.type("y");
    pc.press(key);
    auto result = pc.run([] {
      rt::get_field(3, 3, "first", "!!", "first='Y'");
      rt::get_field(4, 3, "second");
      rt::read_fields();
    });
    EXPECT_EQ(result.ending, Ending::kReturned) << key;
    EXPECT_EQ(text_of("FIRST"), "Y ") << key;
    EXPECT_EQ(text_of("SECOND"), "  ") << key;
    EXPECT_EQ(rt::last_key(), ::pc::keys::inkey_code(test_support::key_named(key))) << key;
  }
}

TEST(ReadEditing, KeysActOnTheEditBuffer) {
  struct Case {
    const char* start;
    std::vector<const char*> keys;  // names, or single characters
    const char* stored;
  };
  // Examples traced from position 0: Ctrl-D and Ctrl-S step right and left; Backspace at 1 removes
  // 'a' and pads with a blank, and at 0 does nothing. Ins or Ctrl-V switches to insert, pushing
  // 'f' out, and a second Ctrl-V switches back. Ctrl-U restores the start value and the cursor.
  // End goes past the last non-blank but stays on the last position, and Ctrl-T removes a word and
  // its blank.
  const Case cases[] = {
      {"abcdef", {"Right", "Right", "X"}, "abXdef"},
      {"abcdef", {"Ctrl-D", "Ctrl-D", "Ctrl-S", "X"}, "aXcdef"},
      {"abcdef", {"End", "Left", "X"}, "abcdXf"},
      {"ab    ", {"End", "X"}, "abX   "},
      {"abcdef", {"Right", "Right", "Home", "X"}, "Xbcdef"},
      {"abcdef", {"Right", "Backspace"}, "bcdef "},
      {"abcdef", {"Backspace"}, "abcdef"},
      {"abcdef", {"Right", "Del"}, "acdef "},
      {"abcdef", {"Right", "Ctrl-G"}, "acdef "},
      {"abcdef", {"Right", "Right", "Ctrl-Y"}, "ab    "},
      {"abcdef", {"Ins", "X"}, "Xabcde"},
      {"abcdef", {"Ctrl-V", "X", "Ctrl-V", "Y"}, "XYbcde"},
      {"abcdef", {"X", "Y", "Ctrl-U", "Z"}, "Zbcdef"},
      {"ab cd ef", {"Ctrl-Right", "X"}, "ab Xd ef"},
      {"ab cd ef", {"Ctrl-F", "Ctrl-F", "Ctrl-A", "X"}, "ab Xd ef"},
      {"ab cd ef", {"End", "Ctrl-Left", "X"}, "ab cd Xf"},
      {"ab cd ef", {"Ctrl-T"}, "cd ef   "},
      {"ab cd ef", {"Right", "Right", "Right", "Ctrl-T"}, "ab ef   "},
      {"abcdef", {"Tab", "F2", "Ctrl-B", "X"}, "Xbcdef"},  // other keys are ignored
  };
  for (const auto& c : cases) {
    HeadlessProgram pc;
    rt::set_var("FIELD", Value::chr(c.start));
    for (const char* key : c.keys) pc.press(key);
    // A final Enter ends the one-field READ so that every case returns.
    pc.press("Enter");
    auto result = pc.run([] {
      rt::get_field(2, 2, "field");
      rt::read_fields();
    });
    std::string keys;
    for (const char* key : c.keys) keys += std::string(key) + " ";
    EXPECT_EQ(result.ending, Ending::kReturned) << keys;
    EXPECT_EQ(text_of("FIELD"), c.stored) << keys;
  }
}

TEST(ReadEditing, TypingIntoTheLastPositionLeavesTheFieldUnlessConfirmIsOn) {
  struct Case {
    bool confirm, bell;
    Ending ending;
    const char* stored;
    int beeps;
  };
  // With confirm off, typing into the last position stores "abZ" and leaves the field, ending the
  // READ. With confirm on, the field stays current and nothing is stored. The bell beeps in both.
  const Case cases[] = {
      {false, false, Ending::kReturned, "abZ", 0},
      {false, true, Ending::kReturned, "abZ", 1},
      {true, false, Ending::kInputExhausted, "abc", 0},  // still in the field: nothing stored yet
      {true, true, Ending::kInputExhausted, "abc", 1},
  };
  for (const auto& c : cases) {
    HeadlessProgram pc;
    rt::set_confirm(c.confirm);
    rt::set_bell(c.bell);
    rt::set_var("FIELD", Value::chr("abc"));
    pc.press({"End", "Z"});
    auto result = pc.run([] {
      rt::get_field(2, 2, "field");
      rt::read_fields();
    });
    EXPECT_EQ(result.ending, c.ending);
    EXPECT_EQ(text_of("FIELD"), c.stored);
    EXPECT_EQ(pc.console().beeps(), c.beeps);
  }
}

TEST(ReadFields, MovingBetweenFields) {
  struct Case {
    std::vector<const char*> keys;  // then "Z" and PgDn
    const char* typed_into;
  };
  // Enter, Down, Ctrl-X and Ctrl-J move to the next field; Up and Ctrl-E to the previous one;
  // Ctrl-End to the last; Ctrl-Home to the first.
  const Case cases[] = {
      {{}, "A"},
      {{"Enter"}, "B"},
      {{"Down"}, "B"},
      {{"Ctrl-X"}, "B"},
      {{"Ctrl-J"}, "B"},
      {{"Up"}, "A"},  // nothing above the first field
      {{"Down", "Up"}, "A"},
      {{"Down", "Ctrl-E"}, "A"},
      {{"Ctrl-End"}, "C"},
      {{"Ctrl-End", "Down"}, "C"},  // nothing below the last field
      {{"Ctrl-End", "Ctrl-Home"}, "A"},
  };
  for (const auto& c : cases) {
    HeadlessProgram pc;
    // Two positions, so the typed "Z" does not leave the field, and the PgDn that follows ends the
    // READ.
    for (const char* v : {"A", "B", "C"}) rt::set_var(v, Value::chr(".."));
    for (const char* key : c.keys) pc.press(key);
    pc.press({"Z", "PgDn"});
    auto result = pc.run([] {
      rt::get_field(1, 0, "a");
      rt::get_field(2, 0, "b");
      rt::get_field(3, 0, "c");
      rt::read_fields();
    });
    EXPECT_EQ(result.ending, Ending::kReturned);
    for (const char* v : {"A", "B", "C"})
      EXPECT_EQ(text_of(v), std::string(v) == c.typed_into ? "Z." : "..") << v << " after " << c.keys.size() << " keys";
  }
}

TEST(ReadFields, LeavingTheLastFieldForwardEndsTheRead) {
  HeadlessProgram pc;
  rt::set_var("A", Value::chr("1"));
  rt::set_var("B", Value::chr("2"));
  pc.press({"Enter", "Enter"});
  auto result = pc.run([] {
    rt::get_field(1, 0, "a");
    rt::get_field(2, 0, "b");
    rt::read_fields();
  });
  EXPECT_EQ(result.ending, Ending::kReturned);
  // Two Enters leave the last field forward, ending the READ with every key used.
  EXPECT_EQ(pc.console().keys_left(), 0u);
}

TEST(ReadKinds, NumbersDatesAndTheirTests) {
  struct Case {
    Value start;
    const char* valid;
    const char* typed;
    Ending ending;
    Value stored;
  };
  // "0" fails startno>0 yet is stored while the user stays. Enter alone keeps 5. 02/30/95 is no
  // date, so the start date stays. "y" fills a logical field as true.
  const Case cases[] = {
      {Value::number(1), "startno>0", "12\r", Ending::kReturned, Value::number(12)},
      {Value::number(1), "startno>0", "0\r", Ending::kInputExhausted, Value::number(0)},
      {Value::number(5), "", "\r", Ending::kReturned, Value::number(5)},
      {Value::day(rt::julian(1994, 3, 1)), "", "12/31/95\r", Ending::kReturned, Value::day(rt::julian(1995, 12, 31))},
      {Value::day(rt::julian(1994, 3, 1)), "", "02/30/95\r", Ending::kInputExhausted,
       Value::day(rt::julian(1994, 3, 1))},
      {Value::boolean(false), "", "y", Ending::kReturned, Value::boolean(true)},
  };
  for (const auto& c : cases) {
    HeadlessProgram pc;
    // Every kind goes through STARTNO; the field takes its kind from the variable's value.
    rt::set_var("STARTNO", c.start);
    pc.type(c.typed);
    auto result = pc.run([&] {
      rt::get_field(2, 2, "startno", "", c.valid);
      rt::read_fields();
    });
    EXPECT_EQ(result.ending, c.ending) << c.typed;
    const Value* v = rt::find_var("STARTNO");
    ASSERT_EQ(v->kind, c.stored.kind) << c.typed;
    EXPECT_EQ(v->num, c.stored.num) << c.typed;
    EXPECT_EQ(v->date, c.stored.date) << c.typed;
    EXPECT_EQ(v->logic, c.stored.logic) << c.typed;
  }
}

// The year that a two-digit year typed into a date field stands for: the one ending in those
// digits within 80 years before and 19 years after the current year.
int year_near_today(int two_digits) {
  // The 100 years from this_year-80 to this_year+19 hold each two-digit ending exactly once, so
  // any value 0 to 99 finds its year.
  const int this_year = pc::the().dos().now().year;
  for (int y = this_year - 80; y <= this_year + 19; ++y)
    if (y % 100 == two_digits) return y;
  return 0;
}

TEST(ReadKinds, DateFieldsTakeDigitsBetweenFixedSlashes) {
  struct Case {
    std::vector<std::string> keys;  // key names, or texts typed character by character
    int month, day, two_digit_year;  // 0 month: the blank date
    std::string shown;               // the field on the screen afterwards ("" not checked)
  };
  // From 03/01/94: two Rights step over the slash to the day, so "15" gives 03/15/94. End lands on
  // the last digit and Left on the one before, so "8" gives 84. Ctrl-Y blanks the date, and Ctrl-U
  // restores the start value.
  const Case cases[] = {
      {{"123125"}, 12, 31, 25, "12/31/25"},               // digits only: the cursor steps over the slashes
      {{"12/31/25"}, 12, 31, 25, "12/31/25"},             // slashes typed are passed over
      {{"1x2-3a1 ", "Home", "12/31/25"}, 12, 31, 25, ""},  // letters and signs are not typed
      {{"Right", "Right", "15", "Enter"}, 3, 15, 94, "03/15/94"},
      {{"End", "Left", "8", "Enter"}, 3, 1, 84, "03/01/84"},
      {{"Ctrl-Y", "0704", "95"}, 7, 4, 95, "07/04/95"},
      {{"Ctrl-Y", "Enter"}, 0, 0, 0, "  /  /  "},           // blanking keeps the slashes
      {{"Ctrl-Y", "0704", "Ctrl-U", "Enter"}, 3, 1, 94, "03/01/94"},
  };
  for (const auto& c : cases) {
    HeadlessProgram pc;
    rt::set_var("WHEN", Value::day(rt::julian(1994, 3, 1)));
    // These names are pressed as keys; every other entry is typed character by character.
    const std::set<std::string> key_names = {"Ctrl-Y", "Ctrl-U", "Enter", "Home", "End", "Left", "Right"};
    for (const std::string& k : c.keys) {
      if (key_names.count(k)) {
        pc.press(k);
      } else {
        pc.type(k);
      }
    }
    auto result = pc.run([] {
      rt::get_field(2, 2, "when", "", "");
      rt::read_fields();
    });
    const std::string label = c.keys.front() + " " + c.keys.back();
    EXPECT_EQ(result.ending, Ending::kReturned) << label;
    const Value* v = rt::find_var("WHEN");
    ASSERT_TRUE(v->is_date()) << label;
    // A zero month expects the blank date, 0.
    const int32_t expected = c.month ? rt::julian(year_near_today(c.two_digit_year), c.month, c.day) : 0;
    EXPECT_EQ(v->date, expected) << label;
    if (!c.shown.empty()) {
      EXPECT_EQ(pc.row_text(2).substr(2, 8), c.shown) << label;
    }
  }
}

TEST(ReadKeys, KeyboardWithTheEmptyTextDiscardsKeysTypedEarlier) {
  HeadlessProgram pc;
  rt::set_var("CHOICE", Value::chr(" "));
  pc.type_ahead("9");
  pc.type("1");
  auto result = pc.run([] {
    // The empty text throws away the waiting "9", so the "1" typed later fills the field.
    rt::keyboard("");
    rt::get_field(2, 2, "choice", "!");
    rt::read_fields();
  });
  EXPECT_EQ(result.ending, Ending::kReturned);
  EXPECT_EQ(text_of("CHOICE"), "1");
}

TEST(ReadKeys, StuffedKeystrokesComeFirstAndSemicolonIsEnter) {
  HeadlessProgram pc;
  rt::set_var("NAME", Value::chr("....."));
  pc.type_ahead("zz");
  auto result = pc.run([] {
    // The stuffed keys replace the waiting "zz". ';' acts as Enter after "ab" overwrites the first
    // two places.
    rt::keyboard("ab;");
    rt::get_field(2, 2, "name");
    rt::read_fields();
  });
  EXPECT_EQ(result.ending, Ending::kReturned);
  EXPECT_EQ(text_of("NAME"), "ab...");
}

TEST(ReadScoreboard, ARefusedFieldShowsAMessageOnRowZeroUntilTheNextKey) {
  for (bool scoreboard : {true, false}) {
    HeadlessProgram pc;
    rt::set_scoreboard(scoreboard);
    // Row 0 is filled with dashes so that any message shows as a change.
    rt::say(0, 0, std::string(80, '-'));
    rt::set_var("CHOICE", Value::chr(" "));
    pc.type("x");
    auto result = pc.run([] {
      rt::get_field(2, 2, "choice", "!", "choice='Y'");
      rt::read_fields();
    });
    EXPECT_EQ(result.ending, Ending::kInputExhausted);
    // Only with the scoreboard on does the refusal change row 0, and its first 60 columns stay
    // untouched.
    EXPECT_EQ(pc.row_text(0) != std::string(80, '-'), scoreboard);
    EXPECT_EQ(pc.row_text(0).substr(0, 60), std::string(60, '-'));
  }
}

}  // namespace
