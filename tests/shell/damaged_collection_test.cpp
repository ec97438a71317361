// Collections as users meet them outside the happy path: tables written by other tools that
// lack fields or were cut short, read-only collections, and index files that are missing, half
// built or belong to another catalogue. Each is met at start, before anything is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "platform/pc.h"
#include "runtime/files/file_ops.h"
#include "runtime/index/index.h"
#include "runtime/tables/workarea.h"
#include "tests/shell/shell_fixture.h"

namespace {

using shell_test::entries;
using shell_test::ShellPc;
using test_support::Ending;

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(DamagedCollection, TableLackingFieldsIsRefusedWithEveryMissingFieldNamed) {
  struct Case {
    const char* what;
    std::vector<rt::dbf::FieldSpec> catalogue;  // empty: the full catalogue
    std::vector<rt::dbf::FieldSpec> types;      // empty: the full type table
    const char* row5;
    const char* row6;
  } const cases[] = {
      {"catalogue without memo fields",
       {{"NAME", 'C', 30, 0}, {"VENDOR", 'C', 30, 0}, {"GOODADDRES", 'C', 1, 0}, {"ADDRESS1", 'C', 30, 0},
        {"ADDRESS2", 'C', 30, 0}, {"ADDRESS3", 'C', 30, 0}, {"COUNTRY", 'C', 20, 0}, {"PHONES", 'C', 30, 0},
        {"PRICE", 'C', 20, 0}, {"TYPE", 'C', 18, 0}, {"CATNAME", 'C', 8, 0}, {"DISKNUM", 'N', 3, 0},
        {"FILESIZE", 'N', 8, 0}, {"RELDATE", 'D', 8, 0}, {"ADDDATE", 'D', 8, 0}},
       {},
       "TRUETYPE.DBF cannot be used: it lacks the fields",
       "DESCRIPTIO, ADVERT"},
      {"type table without its definitions", {}, {{"TYPE", 'C', 18, 0}},
       "DBTYPES.DBF cannot be used: it lacks the field", "DEFINITION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShellPc pc;
    pc.write_catalogue("CAT/TRUETYPE", entries("Font", 2));
    pc.write_types("CAT/DBTYPES");
    pc.write_catalogue("CAT/MORERECS", entries("Pending", 1));
    if (!c.catalogue.empty()) rt::create_table("C:\\CAT\\TRUETYPE", c.catalogue);
    if (!c.types.empty()) rt::create_table("C:\\CAT\\DBTYPES", c.types);
    const std::string before = pc.read("CAT/TRUETYPE.DBF");
    const test_support::RunResult r = pc.run_program();
    EXPECT_EQ(r.ending, Ending::kProgramEnd);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(trimmed(pc.row_text(5)), std::string("     ") + c.row5);
    EXPECT_EQ(trimmed(pc.row_text(6)), std::string("     ") + c.row6);
    pc.close_all();
    EXPECT_EQ(pc.read("CAT/TRUETYPE.DBF"), before);
    EXPECT_TRUE(pc.exists("CAT/MORERECS.DBF"));
    EXPECT_FALSE(pc.exists("CAT/NAME.NTX"));
  }
}

TEST(DamagedCollection, CatalogueCutShortIsNamedWithBothCountsBeforeAnythingWritesToIt) {
  for (const char answer : {'n', 'y'}) {
    SCOPED_TRACE(answer);
    ShellPc pc;
    pc.write_catalogue("CAT/TRUETYPE", entries("Font", 3));
    pc.write_types("CAT/DBTYPES");
    pc.write_catalogue("CAT/MORERECS", entries("Pending", 1));
    pc.close_all();
    std::string dbf = pc.read("CAT/TRUETYPE.DBF");
    dbf[4] = char(10);  // the header counts 10 records; the file holds 3
    write_file(pc.host("CAT/TRUETYPE.DBF"), dbf);
    pc.type(std::string(1, answer));
    const test_support::RunResult r = pc.run_program();
    if (answer == 'n') {
      EXPECT_EQ(trimmed(pc.row_text(5)), "     TRUETYPE.DBF holds fewer records than its header counts:");
      EXPECT_EQ(trimmed(pc.row_text(6)), "     10 records in the header, 3 records present.");
      EXPECT_EQ(r.ending, Ending::kProgramEnd);
      EXPECT_EQ(r.exit_code, 1);
      pc.close_all();
      EXPECT_EQ(pc.read("CAT/TRUETYPE.DBF"), dbf);
      EXPECT_TRUE(pc.exists("CAT/MORERECS.DBF"));
    } else {
      EXPECT_EQ(r.ending, Ending::kInputExhausted);  // on to the menu, the pending entry merged
      EXPECT_EQ(rt::find_area("CATDB")->record_count(), 4u);
    }
  }
}

TEST(DamagedCollection, ReadOnlyCatalogueBrowsesAndRefusesOnlyTheMerge) {
  ShellPc pc;
  pc.write_catalogue("CAT/TRUETYPE", entries("Font", 3));
  pc.write_types("CAT/DBTYPES");
  pc.close_all();
  for (const char* file : {"C:\\CAT\\TRUETYPE.DBF", "C:\\CAT\\TRUETYPE.DBT", "C:\\CAT\\DBTYPES.DBF"})
    ASSERT_EQ(pc::the().dos().set_attributes(file, pc::attr::kReadOnly), 0);
  // No pending entries: the program starts, builds its indexes beside it and finds entries.
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  EXPECT_EQ(trimmed(pc.row_text(0)).find("Proc"), std::string::npos) << pc.row_text(0);
  ASSERT_TRUE(rt::find_area("CATDB")->table()->read_only());
  rt::select("CATDB");
  rt::seek(rt::Value::chr("FONT 2"));
  EXPECT_TRUE(rt::current_area().found());
  pc.close_all();

  // Pending entries cannot be written into it: the user is told once, and browses the
  // catalogue as it is; the entries wait for a start that can write it.
  pc.write_catalogue("CAT/MORERECS", entries("Pending", 1));
  pc.close_all();
  const std::string before = pc.read("CAT/TRUETYPE.DBF");
  pc.type("x");
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  rt::select("CATDB");
  rt::seek(rt::Value::chr("FONT 3"));
  EXPECT_TRUE(rt::current_area().found());
  pc.close_all();
  EXPECT_EQ(pc.read("CAT/TRUETYPE.DBF"), before);
  EXPECT_TRUE(pc.exists("CAT/MORERECS.DBF"));
}

TEST(DamagedCollection, ReadOnlyCollectionWithPendingEntriesSaysOnceThatTheyWait) {
  ShellPc pc;
  pc.write_catalogue("CAT/TRUETYPE", entries("Font", 2));
  pc.write_types("CAT/DBTYPES");
  pc.write_catalogue("CAT/MORERECS", entries("Pending", 1));
  pc.close_all();
  for (const char* file : {"C:\\CAT\\TRUETYPE.DBF", "C:\\CAT\\TRUETYPE.DBT"})
    ASSERT_EQ(pc::the().dos().set_attributes(file, pc::attr::kReadOnly), 0);
  // No key typed: the run stops at the first wait, which is the message.
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  EXPECT_EQ(trimmed(pc.row_text(5)), "     TRUETYPE.DBF cannot be written:");
  EXPECT_EQ(trimmed(pc.row_text(6)), "     the pending entries stay until the collection can be written.");
  EXPECT_EQ(trimmed(pc.row_text(0)), "");
}

TEST(DamagedCollection, HeaderLengthThatCannotBelongToItsDescriptorsIsRefusedBeforeAnythingIsWritten) {
  // FFFFh would put the records 64 KB in; a length beyond the descriptors by more than the
  // 263 bytes some writers add is as wrong. Lengths that readers meet in real files open.
  struct Case {
    const char* what;
    int extra;     // bytes added to the header length as written (0Dh 00h after the descriptors)
    bool opens;
  } const cases[] = {{"FFFFh", -1, false}, {"past the 263-byte block", 264, false},
                     {"with the 263-byte block", 263, true}, {"as written", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShellPc pc;
    pc.write_catalogue("CAT/TRUETYPE", entries("Font", 3));
    pc.write_types("CAT/DBTYPES");
    pc.write_catalogue("CAT/MORERECS", entries("Pending", 1));
    pc.close_all();
    std::string dbf = pc.read("CAT/TRUETYPE.DBF");
    const size_t header = size_t(uint8_t(dbf[8])) | size_t(uint8_t(dbf[9])) << 8;
    const size_t length = c.extra < 0 ? 0xFFFF : header + size_t(c.extra);
    if (c.extra > 0) dbf.insert(header, std::string(size_t(c.extra), '\0'));  // records stay whole
    dbf[8] = char(length & 0xFF);
    dbf[9] = char(length >> 8);
    if (c.extra < 0) dbf += std::string(70000, ' ');  // long enough that FFFFh lies inside it
    write_file(pc.host("CAT/TRUETYPE.DBF"), dbf);
    pc.type("yn");  // Y tries again (still refused), N leaves
    const test_support::RunResult r = pc.run_program();
    if (c.opens) {
      EXPECT_EQ(r.ending, Ending::kInputExhausted);
      EXPECT_EQ(rt::find_area("CATDB")->record_count(), 4u);
      continue;
    }
    EXPECT_EQ(r.ending, Ending::kProgramEnd);
    EXPECT_NE(pc.row_text(0).find("open error TRUETYPE.DBF (13)"), std::string::npos) << pc.row_text(0);
    pc.close_all();
    EXPECT_EQ(pc.read("CAT/TRUETYPE.DBF"), dbf);
    EXPECT_TRUE(pc.exists("CAT/MORERECS.DBF"));
    EXPECT_FALSE(pc.exists("CAT/NAME.NTX"));
  }
}

TEST(DamagedCollection, MissingHalfBuiltOrForeignIndexesAreRebuiltAtStart) {
  ShellPc pc;
  pc.write_catalogue("CAT/TRUETYPE", entries("Font", 3));
  pc.write_types("CAT/DBTYPES");
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  pc.close_all();

  // A build killed half way: an index missing, its temporary left behind. A temporary that
  // another copy is still writing (it holds it claimed) stays.
  std::filesystem::remove(pc.host("CAT/VENDOR.NTX"));
  write_file(pc.host("CAT/~NTX12AB.TMP"), std::string(1024, 'x'));
  write_file(pc.host("CAT/~NTX34CD.TMP"), std::string(1024, 'y'));
  const int writer = ::open(pc.host("CAT/~NTX34CD.TMP").c_str(), O_RDONLY);
  ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  EXPECT_TRUE(pc.exists("CAT/VENDOR.NTX"));
  EXPECT_FALSE(pc.exists("CAT/~NTX12AB.TMP"));
  EXPECT_TRUE(pc.exists("CAT/~NTX34CD.TMP"));
  ::close(writer);
  pc.close_all();

  // The catalogue replaced by another tool: the old indexes name records it no longer has, or
  // keys it no longer holds; the start rebuilds them and every lookup finds the new entries.
  for (int n : {5, 2}) {
    SCOPED_TRACE(n);
    pc.write_catalogue("CAT/TRUETYPE", entries("Other", n));
    pc.close_all();
    ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
    rt::select("CATDB");
    const struct {
      const char* index;
      std::string key;
    } lookups[] = {{"NAME", "OTHER " + std::to_string(n)}, {"VENDOR", ""}, {"TYPE", ""}};
    for (const auto& l : lookups) {
      rt::close_indexes();
      rt::set_index({l.index});
      rt::current_area().go_top();
      EXPECT_EQ(trimmed(rt::current_area().get("NAME").str).substr(0, 5), "Other") << l.index;
      if (!l.key.empty()) {
        rt::seek(rt::Value::chr(l.key));
        EXPECT_TRUE(rt::current_area().found()) << l.index;
      }
    }
    pc.close_all();
  }
}

}  // namespace
