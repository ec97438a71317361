// File name rules, FILE(), erase, copy file (also to the printer) and running a command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/process.h"
#include "runtime/expr/expr.h"
#include "runtime/files/file_names.h"
#include "tests/tables/tables_fixture.h"

namespace tables_test {
namespace {

// Adds nothing of its own. The tests use root_, errors_, write_host, host_bytes and ends_program
// from TablesTest.
class FileOpsTest : public TablesTest {};

// The default directory goes only in front of names with no drive or directory. The extension is
// added only when the last path part has no dot, so FILE. keeps its bare dot while the dot in
// DIR.X does not count. The given case is kept, and a 70-character name keeps its first 63.
TEST_F(FileOpsTest, NameRules) {
  rt::table_settings().default_dir = "C:\\DATA";
  const struct {
    std::string given;
    const char* ext;
    std::string expected;
  } cases[] = {
      {"MORERECS", ".DBF", "C:\\DATA\\MORERECS.DBF"},
      {"morerecs.dbf", ".DBF", "C:\\DATA\\morerecs.dbf"},
      {"README", "", "C:\\DATA\\README"},
      {"FILE.", ".TXT", "C:\\DATA\\FILE."},
      {"SUB\\NAME", ".NTX", "SUB\\NAME.NTX"},
      {"A:NAME", ".MEM", "A:NAME.MEM"},
      {"..\\UP", ".DBF", "..\\UP.DBF"},
      {"DIR.X\\NAME", ".DBF", "DIR.X\\NAME.DBF"},
      {std::string(70, 'N'), ".DBF", "C:\\DATA\\" + std::string(63, 'N') + ".DBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::apply_name_rules(c.given, c.ext), c.expected) << c.given;
  // A trailing backslash on the default directory is not doubled.
  rt::table_settings().default_dir = "C:\\DATA\\";
  EXPECT_EQ(rt::apply_name_rules("X", ".DBF"), "C:\\DATA\\X.DBF");
  // Only a dot in the last path part starts the extension, so DIR.X is left as it is.
  EXPECT_EQ(rt::replace_extension("C:\\DIR.X\\TRUETYPE.DBF", ".DBT"), "C:\\DIR.X\\TRUETYPE.DBT");
}

// Names match in any case and with ? and * wildcards. No extension is added, so MORERECS fails,
// and a directory does not count. A bare name is also looked for on each search-path entry,
// skipping missing ones, while SUB\LIBONLY.TXT is not.
TEST_F(FileOpsTest, FileFunctionFindsOrdinaryFilesWhateverTheirCase) {
  write_host("MORERECS.DBF", "x");
  write_host("readme", "x");
  write_host("SUB/NAME.NTX", "x");
  write_host("LIB/LIBONLY.TXT", "x");
  std::filesystem::create_directories(root_ / "ADIR");
  rt::table_settings().search_path = "C:\\NOWHERE;C:\\LIB";
  const struct {
    const char* name;
    bool found;
  } cases[] = {
      {"morerecs.dbf", true}, {"MORERECS.DBF", true}, {"MORERECS", false}, {"README", true},
      {"*.DBF", true},        {"M?RERECS.*", true},   {"*.MEM", false},    {"SUB\\NAME.NTX", true},
      {"ADIR", false},        {"LIBONLY.TXT", true},  {"SUB\\LIBONLY.TXT", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::file_exists(c.name), c.found) << c.name;
    // FILE() in an expression must give the same answer as file_exists for every name.
    EXPECT_EQ(rt::eval_text(std::string("file('") + c.name + "')").logic, c.found) << c.name;
  }
  // The default directory goes in front of bare names.
  rt::table_settings().default_dir = "SUB";
  EXPECT_TRUE(rt::file_exists("name.ntx"));
  EXPECT_FALSE(rt::file_exists("readme"));
  EXPECT_TRUE(errors_.empty());
}

// A bare name is found on the search path, and its memo file is opened beside it. A name with a
// directory is tried only as given, which gives one error naming NONE\FAR.DBF and DOS error 3.
TEST_F(FileOpsTest, TablesAreFoundOnTheSearchPathButCreatedWhereAsked) {
  std::filesystem::create_directories(root_ / "LIB");
  rt::create_table("LIB\\FAR", {{"A", 'C', 3, 0}, {"M", 'M', 0, 0}});
  rt::use("LIB\\FAR");
  rt::current_area().append_blank();
  rt::current_area().replace("M", rt::Value::chr("memo"));
  rt::close_area();
  rt::table_settings().search_path = "C:\\LIB";
  rt::use("FAR");
  ASSERT_TRUE(rt::current_area().used());
  EXPECT_EQ(rt::current_area().alias(), "FAR");
  EXPECT_EQ(rt::current_area().get("M").str, "memo") << "the memo file beside the table found";
  rt::close_area();
  // A name with a directory is not searched for.
  rt::use("NONE\\FAR");
  EXPECT_FALSE(rt::current_area().used());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].operands[0].str, "NONE\\FAR.DBF");
  EXPECT_EQ(rt::dos_error(), 3);
}

// After the host files are renamed to other cases, the upper-case DOS names still find, open and
// erase both the table and its memo file.
TEST_F(FileOpsTest, HostFilesInAnyCaseOpenByTheirDosNames) {
  rt::create_table("MORERECS", {{"NAME", 'C', 5, 0}, {"NOTE", 'M', 0, 0}});
  rt::use("MORERECS");
  rt::current_area().append_blank();
  rt::current_area().replace("NOTE", rt::Value::chr("pending"));
  rt::close_area();
  std::filesystem::rename(root_ / "MORERECS.DBF", root_ / "morerecs.dbf");
  std::filesystem::rename(root_ / "MORERECS.DBT", root_ / "MoreRecs.Dbt");
  EXPECT_TRUE(rt::file_exists("morerecs.dbf"));
  EXPECT_TRUE(rt::file_exists("MORERECS.DBF"));
  rt::use("MORERECS");
  ASSERT_TRUE(rt::current_area().used());
  EXPECT_EQ(rt::current_area().get("NOTE").str, "pending");
  rt::close_area();
  rt::erase_file("MORERECS.DBF");
  rt::erase_file("MORERECS.DBT");
  EXPECT_FALSE(host_exists("morerecs.dbf"));
  EXPECT_FALSE(host_exists("MoreRecs.Dbt"));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(FileOpsTest, EraseAndCopy) {
  std::string big;
  // Since 7 and 256 share no factor, i * 7 wrapped into a char covers every byte value, so the
  // copy must be byte-exact.
  for (int i = 0; i < 20000; ++i) big += char(i * 7);
  write_host("README", big);
  rt::copy_file("readme", "COPY.BIN");
  EXPECT_EQ(host_bytes("COPY.BIN"), big);
  rt::erase_file("copy.bin");
  EXPECT_FALSE(host_exists("COPY.BIN"));
  rt::erase_file("DISKDIR.TXT");  // not there: nothing happens
  EXPECT_TRUE(errors_.empty());
  // A missing source is an open error with the empty MODEL.
  rt::copy_file("NOSUCH", "X");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].model, "");
  EXPECT_EQ(errors_[0].operands[0].str, "NOSUCH");
  EXPECT_FALSE(host_exists("X"));
}

TEST_F(FileOpsTest, CopyToThePrinter) {
  const std::string printed = (root_ / "printed.out").string();
  // PC_PRINT names a command that takes printed output. Here tee writes it into printed.out.
  const test_support::SmallPcOptions printing{.settings = {"PC_PRINT=tee " + printed}};
  small_pc_.boot(printing);
  write_host("README", "line 1\r\nline 2\r\n");
  rt::copy_file("README", "PRN");
  small_pc_.boot(printing);  // the print command has finished
  EXPECT_EQ(host_bytes("printed.out"), "line 1\r\nline 2\r\n");
  EXPECT_TRUE(errors_.empty());
}

// Collects each command line that the run hook receives, in order.
std::vector<std::string> g_commands;
// Returning 0 reports that the command ran.
int record_command(const std::string& line) {
  g_commands.push_back(line);
  return 0;
}

// A 130-character line reaches the hook cut to 121 characters. The cursor ends at row 23, column
// 0, wherever it was before.
TEST_F(FileOpsTest, RunningACommandLine) {
  g_commands.clear();
  pc::set_run_command_hook(record_command);
  pc::the().video().set_cursor(5, 40);
  rt::run_command("copy a b");
  rt::run_command(std::string(130, 'x'));
  EXPECT_EQ(g_commands, (std::vector<std::string>{"copy a b", std::string(121, 'x')}));
  EXPECT_EQ(pc::the().video().cursor_row(), 23);
  EXPECT_EQ(pc::the().video().cursor_col(), 0);
  // No command processor: "RUN error", which ends the program.
  pc::set_run_command_hook(nullptr);
  EXPECT_TRUE(ends_program([] { rt::run_command("dir"); }));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].info, "RUN error");
}

}  // namespace
}  // namespace tables_test
