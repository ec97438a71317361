// The main menu and what its choices open: the menu screen of each edition, the choice field,
// the index builder's progress line, the About screen and the diskette screen.
#include <gtest/gtest.h>

#include "catalogue/cindex.h"
#include "reports/about.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/index/index.h"
#include "runtime/tables/workarea.h"
#include "common/edition.h"
#include "common/frame.h"
#include "shell/main_menu.h"
#include "tests/shell/shell_fixture.h"

namespace {

using shell_test::entries;
using shell_test::ShellPc;
using test_support::Ending;

std::string var_text(const char* name) {
  const rt::Value* v = rt::find_var(name);
  return v && v->is_char() ? v->str : "<no text>";
}

// A folder with a catalogue and a type table beside the program.
void collection(ShellPc& pc, bool types_with_library = false) {
  pc.write_catalogue("CAT/TRUETYPE", entries("Font", 3));
  pc.write_types("CAT/DBTYPES", types_with_library);
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(MainMenu, ScreenOfEachEdition) {
  struct Line {
    int row, col;
    std::string text;
  };
  const std::vector<Line> choices = {
      {5, 11, "1  Program name lookup"},
      {6, 11, "2  Vendor lookup"},
      {7, 11, "3  File type lookup"},
      {8, 11, "4  Library file name lookup"},
      {9, 11, "5  Products produced after a date"},
      {10, 11, "6  Recent changes"},
      {11, 11, "7  Browse entire directory by type of product"},
      {12, 11, "8  Free text search"},
      {13, 11, "9  Create index files by vendor, name, library name, and type"},
      {14, 11, "0  Reports, documentation, and data conversion"},
  };
  for (bool update : {false, true}) {
    SCOPED_TRACE(update ? "update edition" : "this edition");
    common::Edition e;
    e.update = update;
    common::set_edition(e);
    ShellPc pc;
    collection(pc);
    ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
    const uint8_t norm = rt::colour_pair_attribute("w/b"), hi = rt::colour_pair_attribute("+gr/b");

    std::vector<Line> lines = choices;
    if (update) lines.push_back({15, 11, "N  Review new and updated PD/Shareware only"});
    const int r = update ? 18 : 17;
    lines.push_back({r, 11, "R  Return (exit this program)"});
    lines.push_back({r + 2, 5, "Enter selection: R"});
    lines.push_back({2, 16, shell::kContactLine});
    for (const Line& l : lines) {
      EXPECT_EQ(pc.row_bytes(l.row).substr(size_t(l.col), l.text.size()), l.text) << l.row;
      EXPECT_EQ(trimmed(pc.row_bytes(l.row).substr(size_t(l.col) + l.text.size(), size_t(79 - l.col) - l.text.size())), "")
          << l.row;
      if (l.text[0] != 'E') {
        EXPECT_EQ(pc.attr(l.row, l.col), norm) << l.row;
      }
    }
    // The rows between the lines stay empty (the "H" line shows no text).
    for (int row : {4, r - 1, r + 1}) EXPECT_EQ(pc.row_bytes(row).substr(1, 78), std::string(78, ' ')) << row;
    EXPECT_EQ(pc.attr(r + 2, 5), norm);
    EXPECT_EQ(pc.attr(r + 2, 22), rt::colours().enhanced);  // the choice field

    // Frame and title panel: rows 0 and 3 double lines, T-pieces where the panel meets the frame.
    EXPECT_EQ(pc.row_text(0), "╔" + [] { std::string s; for (int i = 0; i < 78; ++i) s += "═"; return s; }() + "╗");
    EXPECT_EQ(pc.row_text(3).substr(0, 9), "╠══");
    EXPECT_EQ(pc.row_bytes(3)[79], '\xB9');
    EXPECT_EQ(pc.row_bytes(24)[0], '\xC8');
    EXPECT_EQ(pc.row_bytes(12)[79], '\xBA');
    // The heading: the title (and the empty notice) centred on row 1 in HI.
    const std::string title = var_text("TITLE");
    const int col = common::centred_column(int(title.size()));
    EXPECT_EQ(pc.row_bytes(1).substr(size_t(col), title.size()), title);
    EXPECT_EQ(pc.row_bytes(1).substr(1, size_t(col) - 1), std::string(size_t(col) - 1, ' '));
    EXPECT_EQ(pc.attr(1, col), hi);
  }
}

TEST(MainMenu, ChoiceFieldTakesOnlyTheEditionsChoices) {
  struct Case {
    bool update;
    std::string keys;
    std::string field;  // what the field shows when the program waits again; "" when the read ended
  } const cases[] = {
      {false, "d", "R"},   // accepted: the menu is drawn anew with "R"
      {false, "D", "R"},
      {false, "n", "N"},   // refused silently: still in the field
      {false, "x", "X"},
      {false, "\xC9", "\xC9"},
      {true, "n", ""},     // the update edition's review runs
      {false, "nd", "R"},  // a refused character leaves the field open for another
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + (c.update ? " update edition" : ""));
    common::Edition e;
    e.update = c.update;
    common::set_edition(e);
    ShellPc pc;
    collection(pc);
    pc.type(c.keys);
    ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
    const int prompt = c.update ? 20 : 19;
    if (c.field.empty()) {
      EXPECT_NE(pc.row_bytes(prompt).substr(5, 18), "Enter selection: N");
      continue;
    }
    EXPECT_EQ(pc.row_bytes(prompt).substr(5, 17), "Enter selection: ");
    EXPECT_EQ(pc.row_bytes(prompt).substr(22, 1), c.field);
  }
  EXPECT_EQ(shell::choice_validity(false), "choice$'1234567890HRD' .or.choice=chr(200)");
  EXPECT_EQ(shell::choice_validity(true), "choice$'1234567890NHRD' .or.choice=chr(200)");
}

// "R" typed after a refused key still means Return, in the main menu and in the reports menu.
TEST(MainMenu, ReturnTypedAfterARefusedKeyLeaves) {
  {
    ShellPc pc;
    collection(pc);
    pc.type("xr");
    EXPECT_EQ(pc.run_program().ending, Ending::kProgramEnd);
  }
  {
    ShellPc pc;
    collection(pc);
    pc.type("0");   // the reports menu
    pc.type("9r");  // refused, then Return: back at the main menu
    ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
    EXPECT_EQ(pc.row_bytes(17).substr(11, 29), "R  Return (exit this program)");
  }
}

TEST(IndexBuilder, ProgressLineGrowsLabelByLabel) {
  ShellPc pc;
  collection(pc);
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  pc.close_all();
  // VENDOR.NTX cannot be made: the builder stops at it with the retry question, the line
  // showing the labels up to the one being built.
  std::filesystem::remove(pc.host("CAT/VENDOR.NTX"));
  std::filesystem::create_directory(pc.host("CAT/VENDOR.NTX"));
  pc.type("9");
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  EXPECT_EQ(trimmed(pc.row_bytes(5)), "Indexing by: type, name, vendor");
  EXPECT_NE(pc.row_text(0).find("CINDEX line "), std::string::npos) << pc.row_text(0);
  pc.close_all();

  std::filesystem::remove(pc.host("CAT/VENDOR.NTX"));
  std::filesystem::remove(pc.host("CAT/NAME.NTX"));
  pc.write_catalogue("CAT/MORERECS", entries("Pending", 1));
  // Start-up rebuilds (NAME.NTX missing); then 9 rebuilds again; Esc at the menu ends.
  pc.type("9");
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  EXPECT_EQ(rt::current_area().alias(), "CATDB");
  EXPECT_EQ(rt::index_key(0), "uppe(name)");
  rt::seek(rt::Value::chr("PENDING 1"));
  EXPECT_TRUE(rt::current_area().found());
  rt::select("DBTYPES");
  EXPECT_EQ(rt::index_key(0), "uppe(type)");
}

TEST(IndexBuilder, CompleteRunShowsEveryLabelAndKeysTheTypesByEdition) {
  struct Case {
    const char* database;
    const char* types_key;
  } const cases[] = {{"TrueType", "uppe(type)"}, {"MULTILIB", "library+uppe(type)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    common::Edition e;
    e.database = c.database;
    common::set_edition(e);
    ShellPc pc;
    collection(pc, true);
    ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
    rt::select("DBTYPES");  // the builder selects the catalogue itself
    ASSERT_EQ(pc.run([] { catalogue::CINDEX(); }).ending, Ending::kReturned);
    EXPECT_EQ(trimmed(pc.row_bytes(5)), "Indexing by: type, name, vendor, filename, date, change date, typedefs");
    for (int row : {0, 4, 6, 24}) EXPECT_EQ(trimmed(pc.row_bytes(row)), "") << row;
    EXPECT_EQ(rt::current_area().alias(), "CATDB");
    EXPECT_EQ(rt::index_key(0), "uppe(name)");
    EXPECT_EQ(rt::current_area().recno(), 1u);
    rt::select("DBTYPES");
    EXPECT_EQ(rt::index_key(0), c.types_key);
  }
}

}  // namespace
