// The program's start: where the tables, indexes and saved defaults are looked for, the
// program's directory, the colour scheme, the merge and index check, and the way back.
#include <gtest/gtest.h>

#include <cctype>

#include "common/drives_and_directories.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/index/index.h"
#include "runtime/memvars/mem_vars.h"
#include "runtime/tables/workarea.h"
#include "shell/catshell.h"
#include "common/frame.h"
#include "tests/shell/shell_fixture.h"

namespace {

using shell_test::entries;
using shell_test::ShellPc;
using shell_test::stored_names;
using test_support::Ending;

// The seven index files start-up must build; the first start-up test checks that each lands in the
// program's directory and none in the start directory.
const char* const kIndexes[] = {"TYPE.NTX",    "NAME.NTX",    "VENDOR.NTX", "LIBNAME.NTX",
                                "RELDATE.NTX", "ADDDATE.NTX", "DBTYPES.NTX"};

// Gives the text of a character variable, or "<no text>" when the variable is missing or holds
// another type, so a failing comparison shows a readable value instead of dereferencing null.
std::string var_text(const char* name) {
  const rt::Value* v = rt::find_var(name);
  return v && v->is_char() ? v->str : "<no text>";
}

// The directory is everything before the last backslash: "\\PROG.EXE" gives an empty string rather
// than "\\", and an empty path gives an empty directory.
TEST(ProgramDirectory, CutsThePathBeforeTheFileName) {
  struct Case {
    const char* path;
    const char* directory;
  } const cases[] = {
      {"\\CAT\\PROG.EXE", "\\CAT"},
      {"\\CATDIRS\\CATSHELL.EXE", "\\CATDIRS"},
      {"\\PROG.EXE", ""},                               // a program in a root directory
      {"\\WORK\\DEMO\\CATSHELL", "\\WORK\\DEMO"},       // a host program without extension
      {"\\A\\B\\C\\LONGNAME.EXE", "\\A\\B\\C"},
      {"\\DEMO\\CS", "\\DEMO"},                    // a short host name: only its last letter is passed over
      {"\\WORK\\DEMO\\CAT", "\\WORK\\DEMO"},
      {"\\CS", ""},
      {"\\DEMO\\CS.EXE", "\\DEMO"},
      {"", ""},
  };
  // Streaming the path names the failing case in the report.
  for (const Case& c : cases) EXPECT_EQ(shell::program_directory(c.path), c.directory) << c.path;
}

TEST(Startup, TablesComeFromTheStartDirectoryEverythingElseFromTheProgramDirectory) {
  // The program lives in CAT and is started with WORK as the current directory.
  ShellPc pc(shell_test::placed("CAT/CATSHELL", "WORK"));
  pc.write_catalogue("WORK/TRUETYPE", entries("Font", 4));
  pc.write_types("WORK/DBTYPES");
  // Pending entries lie beside the program, not beside the tables, yet are still merged: the count
  // below is 4 fonts plus 2 pending, 6.
  pc.write_catalogue("CAT/MORERECS", entries("Pending", 2));

  // Ending by exhausted input means start-up finished and the program was waiting for keys that
  // never came.
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  EXPECT_EQ(dos::CURDIR(), "CAT");
  for (const char* index : kIndexes) {
    EXPECT_TRUE(pc.exists(std::string("CAT/") + index)) << index;
    EXPECT_FALSE(pc.exists(std::string("WORK/") + index)) << index;
  }
  EXPECT_FALSE(pc.exists("CAT/MORERECS.DBF"));
  EXPECT_EQ(rt::current_area().alias(), "CATDB");
  EXPECT_EQ(rt::current_area().record_count(), 6u);
  // Index 0 is the name order, keyed on the upper-cased name.
  EXPECT_EQ(rt::index_key(0), "uppe(name)");
  EXPECT_EQ(rt::find_area("DBTYPES")->number(), 2);
  // Under uppe(name), "FONT 1" sorts ahead of "PENDING 1" because F comes before P, so the first
  // record is a font.
  EXPECT_EQ(rt::current_area().get("NAME").str.substr(0, 6), "Font 1");  // NAME order, first entry
}

// The second case maps drive D to the host folder DDRV through the host settings, so the start is
// D:UTIL while the program sits on C:.
TEST(Startup, LeavingReturnsToTheStartDriveAndDirectory) {
  struct Case {
    const char* name;
    ShellPc::Options options;
    const char* tables;
    const char* start_drive;
    const char* start_dir;
  } const cases[] = {
      {"same drive", shell_test::placed("CAT/CATSHELL", "WORK"), "WORK", "C:", "WORK"},
      {"other drive",
       shell_test::placed("CAT/CATSHELL", "DDRV/UTIL", {"PC_DRIVE_D={DIR}/DDRV"}),
       "DDRV/UTIL", "D:", "UTIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellPc pc(c.options);
    pc.write_catalogue(std::string(c.tables) + "/TRUETYPE", entries("Font", 2));
    pc.write_types(std::string(c.tables) + "/DBTYPES");
    // Both keys end the program from the menu; each run begins on the same files but a freshly
    // reset runtime.
    for (const char* key : {"Enter", "Esc"}) {
      SCOPED_TRACE(key);
      pc.press(key);
      const auto result = pc.run_program();
      ASSERT_EQ(result.ending, Ending::kProgramEnd);
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(dos::CURDRV(), c.start_drive);
      EXPECT_EQ(dos::CURDIR(), c.start_dir);
      EXPECT_TRUE(pc.exists("CAT/NAME.NTX"));
      // Leaving restores the plain w/n colour and clears all 25 rows of 80 columns.
      EXPECT_EQ(rt::colours().standard, rt::colour_pair_attribute("w/n"));
      for (int row = 0; row < 25; ++row) ASSERT_EQ(pc.row_text(row), std::string(80, ' ')) << row;
      test_support::reset_runtime();
    }
  }
}

// A program at the root gets an empty program directory, so it stays in WORK and builds its
// indexes there, none at the root.
TEST(Startup, ProgramInARootDirectoryWorksInTheCurrentDirectory) {
  ShellPc pc(shell_test::placed("CATSHELL", "WORK"));
  pc.write_catalogue("WORK/TRUETYPE", entries("Font", 2));
  pc.write_types("WORK/DBTYPES");
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  EXPECT_EQ(dos::CURDIR(), "WORK");
  EXPECT_TRUE(pc.exists("WORK/NAME.NTX"));
  EXPECT_FALSE(pc.exists("NAME.NTX"));
}

// A colour display gets the colour scheme unless the first argument is a slash option starting
// with M in either case; "M" without a slash and the unknown "/X" leave it in colour, and a mono
// display is mono whatever is passed.
TEST(Startup, ColourSchemeFollowsDisplayAndArgument) {
  struct Case {
    std::vector<std::string> args;
    bool colour_display;
    bool colour_scheme;
  } const cases[] = {
      {{}, true, true},          {{"/m"}, true, false},  {{"/Mono"}, true, false}, {{"/M"}, true, false},
      {{"M"}, true, true},       {{"/X"}, true, true},   {{}, false, false},       {{"/X"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.args.empty() ? std::string("no argument") : c.args[0]) + (c.colour_display ? " colour" : " mono"));
    ShellPc pc(shell_test::started_with(c.args, c.colour_display));
    pc.write_catalogue("CAT/TRUETYPE", entries("Font", 1));
    pc.write_types("CAT/DBTYPES");
    ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
    const std::string norm = c.colour_scheme ? "w/b" : "w/n", hi = c.colour_scheme ? "+gr/b" : "+wu/n";
    EXPECT_EQ(var_text("NORM"), norm);
    EXPECT_EQ(var_text("HI"), hi);
    EXPECT_EQ(var_text("REVERSE"), "n/w");
    // The menu shows them: choices in NORM, the heading in HI.
    EXPECT_EQ(pc.attr(5, 11), rt::colour_pair_attribute(norm));
    // The heading is checked at row 1, at the column that centres a text as long as TITLE.
    EXPECT_EQ(pc.attr(1, common::centred_column(int(var_text("TITLE").size()))), rt::colour_pair_attribute(hi));
  }
}

// With no name index yet, the pending table is merged first and its .DBF and .DBT are deleted, so
// the freshly built index finds both pending and original entries.
TEST(Startup, PendingEntriesWithoutNameIndexAreInTheFreshIndexes) {
  ShellPc pc;
  pc.write_catalogue("CAT/TRUETYPE", entries("Font", 3));
  pc.write_types("CAT/DBTYPES");
  pc.write_catalogue("CAT/MORERECS", entries("Pending", 2));
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  EXPECT_FALSE(pc.exists("CAT/MORERECS.DBF"));
  EXPECT_FALSE(pc.exists("CAT/MORERECS.DBT"));
  for (const char* name : {"PENDING 1", "PENDING 2", "FONT 3"}) {
    // Keys are upper-cased names, so the search values are in capitals.
    rt::seek(rt::Value::chr(name));
    EXPECT_TRUE(rt::current_area().found()) << name;
  }
}

TEST(Startup, PendingEntriesWithIndexesPresentAreAddedToThem) {
  ShellPc pc;
  pc.write_catalogue("CAT/TRUETYPE", entries("Font", 3));
  pc.write_types("CAT/DBTYPES");
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  // The tables are closed before bytes are read, so the first run's type index is taken as
  // written.
  pc.close_all();
  const std::string types_index = pc.read("CAT/DBTYPES.NTX");

  pc.write_catalogue("CAT/MORERECS", entries("Pending", 2));
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  rt::seek(rt::Value::chr("PENDING 1"));
  EXPECT_TRUE(rt::current_area().found());
  pc.close_all();
  // Merging into existing indexes leaves the type table's index byte for byte the same.
  EXPECT_EQ(pc.read("CAT/DBTYPES.NTX"), types_index);  // the type table did not change
  const auto names = stored_names(pc.read("CAT/TRUETYPE.DBF"));
  // Pending entries are appended after the existing records, in their own order.
  EXPECT_EQ(names, (std::vector<std::string>{"Font 1", "Font 2", "Font 3", "Pending 1", "Pending 2"}));
}

TEST(Startup, DefaultsAreRestoredAfterTheColoursAndLeaveThemAlone) {
  ShellPc pc;
  pc.write_catalogue("CAT/TRUETYPE", entries("Font", 1));
  pc.write_types("CAT/DBTYPES");
  // A DEFAULT.MEM as the copy command leaves it: a path given, the other defaults still false.
  rt::declare_public("DEFZIP");
  rt::declare_public("DEFWORK");
  rt::set_var("DEFZIP", rt::Value::chr("D:\\ZIPS"));
  // The variables are saved under DEF*; the reset then drops them, so only the saved file can
  // bring them back.
  rt::save_variables("C:\\CAT\\DEFAULT", "DEF*");
  test_support::reset_runtime();

  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  EXPECT_EQ(var_text("DEFZIP"), "D:\\ZIPS");
  const rt::Value* work = rt::find_var("DEFWORK");
  ASSERT_NE(work, nullptr);
  // DEFWORK was declared but never set, and comes back as logical false.
  EXPECT_TRUE(work->is_logic() && !work->logic);
  EXPECT_EQ(var_text("NORM"), "w/b");
  // 30 is the length of "The TrueType Shareware Catalog".
  EXPECT_EQ(var_text("TITLE").size(), 30u);
  EXPECT_EQ(var_text("DATABASE"), "TrueType");
}

TEST(Startup, MissingCatalogueAsksToRetryAndNEndsTheProgram) {
  ShellPc pc;
  pc.write_types("CAT/DBTYPES");
  // Each key is typed only when the program waits for one, so the unanswered x is passed over
  // before Y and N.
  pc.type("xYN");  // x is ignored, Y retries (still missing), N ends
  const auto result = pc.run_program();
  ASSERT_EQ(result.ending, Ending::kProgramEnd);
  const std::string row = pc.row_text(0);
  const std::string prefix = "Proc PRODNAME line ";
  ASSERT_EQ(row.substr(0, prefix.size()), prefix) << row;
  // Any line number is accepted, but at least one digit must follow the prefix.
  size_t digits = prefix.size();
  while (digits < row.size() && std::isdigit(static_cast<unsigned char>(row[digits]))) ++digits;
  EXPECT_GT(digits, prefix.size());
  const std::string rest = ", open error TRUETYPE.DBF (2)";
  EXPECT_EQ(row.substr(digits, rest.size()), rest);
  // The retry prompt sits at column 65 of the error row.
  EXPECT_EQ(row.substr(65, 12), "Retry? (Y/N)");
}

}  // namespace
