// Table and memo files on disk: the exact bytes written, independent readers, interrupted
// writes, and files from other writers (damaged or unusual) that must still open.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/tables/dbf_format.h"
#include "runtime/tables/record_copy.h"
#include "runtime/tables/table.h"
#include "tests/tables/tables_fixture.h"

namespace tables_test {
namespace {

using rt::Value;

const std::vector<rt::dbf::FieldSpec> kPeople = {
    {"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}, {"BORN", 'D', 0, 0}, {"OK", 'L', 0, 0}, {"NOTE", 'M', 0, 0}};

std::string descriptor(const std::string& name, char type, unsigned width, unsigned decimals) {
  return padded(name, 11, '\0') + type + std::string(4, '\0') + char(width) + char(decimals) + std::string(14, '\0');
}

// Runs a python snippet with Debian's interpreter and returns what it printed.
std::string python(const std::string& script) {
  const std::string cmd = "/usr/bin/python3 -c '" + script + "' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class TableFileTest : public TablesTest {
 protected:
  void make_people() {
    rt::create_table("PEOPLE", kPeople);
    rt::use("PEOPLE");
    rt::WorkArea& a = rt::current_area();
    a.append_blank();
    a.replace("NAME", Value::chr("Ann"));
    a.replace("AGE", Value::number(42));
    a.replace("BORN", Value::day(rt::julian(2001, 2, 3)));
    a.replace("OK", Value::boolean(true));
    a.replace("NOTE", Value::chr("hello"));
    a.append_blank();
    a.replace("NAME", Value::chr("Bob"));
    rt::close_area();
  }
};

TEST_F(TableFileTest, CreatedAndAppendedTableHasTheExactLayout) {
  make_people();
  const pc::TimeOfDay now = pc::the().dos().now();
  std::string expected;
  expected += '\x83';
  expected += char(now.year - 1900);  // years since 1900: 126 for 2026
  expected += char(now.month);
  expected += char(now.day);
  // Byte 29 names code page 437.
  expected += le32(2) + le16(32 * 5 + 34) + le16(1 + 10 + 3 + 8 + 1 + 10) + std::string(17, '\0') + '\x01' +
              std::string(2, '\0');
  expected += descriptor("NAME", 'C', 10, 0) + descriptor("AGE", 'N', 3, 0) + descriptor("BORN", 'D', 8, 0) +
              descriptor("OK", 'L', 1, 0) + descriptor("NOTE", 'M', 10, 0);
  expected += std::string("\x0d\x00", 2);
  expected += " " + padded("Ann", 10) + " 42" + "20010203" + "T" + padded("", 9) + "1";
  expected += " " + padded("Bob", 10) + padded("", 3) + padded("", 8) + " " + padded("", 10);
  expected += '\x1a';
  EXPECT_EQ(host_bytes("PEOPLE.DBF"), expected);

  std::string memo = le32(2) + std::string(508, '\0');
  memo += "hello\x1a\x1a" + std::string(512 - 7, '\0');  // two end bytes, as dBASE III writes
  EXPECT_EQ(host_bytes("PEOPLE.DBT"), memo);
}

TEST_F(TableFileTest, AnEmptyNewTableIsHeaderAndEndByte) {
  rt::create_table("EMPTY", {{"A", 'C', 300, 0}});
  const std::string bytes = host_bytes("EMPTY.DBF");
  ASSERT_EQ(bytes.size(), 32u + 32 + 2 + 1);
  EXPECT_EQ(bytes[0], '\x03');
  EXPECT_EQ(bytes.substr(32, 11), padded("A", 11, '\0'));
  // A character field wider than 255 keeps the high byte of its width in the decimals byte.
  EXPECT_EQ(uint8_t(bytes[32 + 16]), 300 % 256);
  EXPECT_EQ(uint8_t(bytes[32 + 17]), 300 / 256);
  EXPECT_EQ(bytes.back(), '\x1a');
  EXPECT_FALSE(host_exists("EMPTY.DBT"));
  rt::use("EMPTY");
  EXPECT_EQ(rt::current_area().field(0).width, 300u);
  EXPECT_TRUE(rt::current_area().eof());
}

TEST_F(TableFileTest, AnIndependentReaderReadsWhatWeWrite) {
  make_people();
  // A long memo text spanning blocks, and a changed short one rewritten in place.
  rt::use("PEOPLE");
  rt::WorkArea& a = rt::current_area();
  a.go_to(2);
  a.replace("NOTE", Value::chr(std::string(1500, 'x') + "end"));
  a.go_to(1);
  a.replace("NOTE", Value::chr("bye"));
  rt::close_area();
  const std::string out = python(
      "import dbfread\n"
      "for r in dbfread.DBF(\"" + (root_ / "PEOPLE.DBF").string() + "\", encoding=\"cp437\"):\n"
      "  print(repr(r[\"NAME\"]), r[\"AGE\"], r[\"BORN\"], r[\"OK\"], len(r[\"NOTE\"] or \"\"), (r[\"NOTE\"] or \"\")[-3:])\n");
  EXPECT_EQ(out,
            "'Ann' 42 2001-02-03 True 3 bye\n"
            "'Bob' None None None 1503 end\n");
}

// Readers that look for the dBASE III memo ending (1Ah 1Ah), read the year as years since 1900
// and take the code page from byte 29: Python's dbf package and dbfread told no encoding.
TEST_F(TableFileTest, DbaseReadersFindEachMemoTheYearAndTheCodePage) {
  if (python("import dbf") != "") GTEST_SKIP() << "python3-dbf missing";
  rt::create_table("VENDORS", kPeople);
  rt::use("VENDORS");
  rt::WorkArea& a = rt::current_area();
  const char* names[] = {"M\x81ller", "Caf\x82", "Ni\xA4o"};  // Müller, Café, Niño in code page 437
  for (int i = 0; i < 3; ++i) {
    a.append_blank();
    a.replace("NAME", Value::chr(names[i]));
    a.replace("NOTE", Value::chr("text " + std::to_string(i) + std::string(size_t(i) * 600, 'y')));
  }
  a.go_to(1);
  a.replace("NOTE", Value::chr("short"));  // rewritten in its old block
  rt::close_area();
  const std::string path = (root_ / "VENDORS.DBF").string();
  const std::string out = python(
      "import dbf\n"
      "t = dbf.Table(\"" + path + "\")\n"
      "t.open()\n"
      "print(t.last_update.year, t.codepage.name.split()[0])\n"
      "for r in t:\n"
      "  print(r.name.strip(), len(r.note), r.note[:6])\n");
  const int year = pc::the().dos().now().year;
  EXPECT_EQ(out, std::to_string(year) + " cp437\n"
                 "Müller 5 short\n"
                 "Café 606 text 1\n"
                 "Niño 1206 text 2\n");
  EXPECT_EQ(python("import dbfread\n"
                   "print([r[\"NAME\"] for r in dbfread.DBF(\"" + path + "\")])\n"),
            "['Müller', 'Café', 'Niño']\n");
}

// A table from elsewhere keeps its code-page byte when the program changes it; the year byte
// reads in both forms (years since 1900, and the last two digits older files of ours hold).
TEST_F(TableFileTest, ExistingCodePageByteIsKeptAndBothYearFormsRead) {
  make_people();
  std::string bytes = host_bytes("PEOPLE.DBF");
  bytes[29] = '\x57';
  write_host("PEOPLE.DBF", bytes);
  rt::use("PEOPLE");
  rt::current_area().replace("NAME", Value::chr("Cy"));
  rt::close_area();
  EXPECT_EQ(host_bytes("PEOPLE.DBF")[29], '\x57');
  EXPECT_EQ(host_bytes("PEOPLE.DBF")[1], char(pc::the().dos().now().year - 1900));

  const struct { uint8_t stored; int year; } years[] = {
      {126, 2026}, {100, 2000}, {99, 1999}, {85, 1985}, {26, 2026}, {0, 2000}, {79, 2079}, {80, 1980}, {255, 2155}};
  for (const auto& y : years) EXPECT_EQ(rt::dbf::update_year(y.stored), y.year) << int(y.stored);
}

TEST_F(TableFileTest, AnInterruptedAppendLeavesEveryCompleteRecord) {
  make_people();
  const std::string whole = host_bytes("PEOPLE.DBF");
  const size_t header = 32 * 5 + 34, rl = 33;
  const struct {
    const char* what;
    std::string bytes;
    uint32_t count;
  } cases[] = {
      // Killed in the middle of writing record 2 after the count went up.
      {"cut inside a record", whole.substr(0, header + rl + 17), 1},
      // Killed after the record and end byte, before the header count was raised.
      {"count not yet raised", whole.substr(0, 4) + le32(1) + whole.substr(8), 2},
      {"count 0 with records present", whole.substr(0, 4) + le32(0) + whole.substr(8), 2},
      {"count larger than the records", whole.substr(0, 4) + le32(9) + whole.substr(8), 2},
      {"no end byte", whole.substr(0, whole.size() - 1), 2},
      {"another byte instead of the end byte", whole.substr(0, whole.size() - 1) + '\0', 2},
      {"header and nothing else", whole.substr(0, header), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_host("CUT.DBF", c.bytes);
    write_host("CUT.DBT", host_bytes("PEOPLE.DBT"));
    rt::use("CUT");
    rt::WorkArea& a = rt::current_area();
    ASSERT_TRUE(a.used());
    EXPECT_EQ(a.record_count(), c.count);
    if (c.count >= 1) {
      EXPECT_EQ(a.get("NAME").str, "Ann       ");
      EXPECT_EQ(a.get("NOTE").str, "hello");
    }
    // Appending after damage goes right behind the last complete record.
    a.append_blank();
    a.replace("NAME", Value::chr("New"));
    rt::close_area();
    const std::string after = host_bytes("CUT.DBF");
    EXPECT_EQ(after.size(), header + (c.count + 1) * rl + 1);
    rt::use("CUT");
    a.go_bottom();
    EXPECT_EQ(a.get("NAME").str, "New       ");
    EXPECT_EQ(a.recno(), c.count + 1);
    rt::close_area();
  }
}

// A table file with memo field NOTE (and TAG) written byte by byte, with the given memo file.
std::string table_with_memo(uint8_t version, const std::vector<std::string>& pointers) {
  std::string h;
  h += char(version);
  h += std::string("\x7c\x01\x02", 3);
  h += le32(uint32_t(pointers.size())) + le16(32 * 3 + 2) + le16(1 + 4 + 10) + std::string(20, '\0');
  h += descriptor("TAG", 'C', 4, 0) + descriptor("NOTE", 'M', 10, 0) + std::string("\x0d\x00", 2);
  for (size_t i = 0; i < pointers.size(); ++i) h += " R" + std::to_string(i + 1) + "  " + padded(pointers[i], 10);
  return h + '\x1a';
}

TEST_F(TableFileTest, DamagedMemoFilesReadSafely) {
  std::string dbt = le32(5) + std::string(508, '\0');
  dbt += "one\x1a\x1a" + std::string(512 - 5, 'G');   // block 1: dBASE III's two end bytes
  dbt += "two" + std::string(509, 'h');                // block 2: runs on into block 3
  dbt += "three\x1a" + std::string(506, '\0');         // block 3
  dbt += std::string(70000, 'z');                      // block 4: no end byte at all
  write_host("MEMOS.DBT", dbt);
  const struct {
    std::string pointer;
    std::string text;
  } cases[] = {
      {"         1", "one"},
      {"         2", "two" + std::string(509, 'h') + "three"},
      {"         4", std::string(65535, 'z')},
      {"       999", ""},
      {"          ", ""},
      {"        0 ", ""},
      {std::string(10, '\0'), ""},
      {"   abc    ", ""},
  };
  std::vector<std::string> pointers;
  for (const auto& c : cases) pointers.push_back(c.pointer);
  write_host("MEMOS.DBF", table_with_memo(0x83, pointers));
  rt::use("MEMOS");
  rt::WorkArea& a = rt::current_area();
  for (size_t i = 0; i < std::size(cases); ++i) {
    a.go_to(uint32_t(i + 1));
    EXPECT_EQ(a.get("NOTE").str, cases[i].text) << "pointer [" << cases[i].pointer << "]";
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(TableFileTest, RecordsAreSteppedByTheHeadersRecordLength) {
  // Each record carries 3 bytes more than its fields need, and the header 263 bytes of padding.
  std::string h;
  h += '\x03';
  h += std::string("\x7c\x01\x02", 3);
  h += le32(2) + le16(32 * 2 + 2 + 263) + le16(1 + 4 + 3) + std::string(20, '\0');
  h += descriptor("TAG", 'C', 4, 0) + std::string("\x0d\x00", 2) + std::string(263, '\0');
  write_host("LONGREC.DBF", h + " R1  xyz" "*R2  xyz" "\x1a");
  rt::use("LONGREC");
  rt::WorkArea& a = rt::current_area();
  ASSERT_EQ(a.record_count(), 2u);
  a.go_bottom();
  EXPECT_EQ(a.get("TAG").str, "R2  ");
  EXPECT_TRUE(a.deleted());
  a.append_blank();
  a.replace("TAG", Value::chr("R3"));
  rt::close_area();
  EXPECT_EQ(host_bytes("LONGREC.DBF").substr(h.size()), " R1  xyz" "*R2  xyz" " R3     " "\x1a");
}

TEST_F(TableFileTest, NewMemoTextsNeverOverwriteOldOnes) {
  // Block 0 says block 1 is free, but the file already holds a text there.
  std::string dbt = le32(1) + std::string(508, '\0') + "keep me\x1a" + std::string(504, '\0');
  write_host("LAG.DBT", dbt);
  write_host("LAG.DBF", table_with_memo(0x83, {"         1"}));
  rt::use("LAG");
  rt::WorkArea& a = rt::current_area();
  a.append_blank();
  a.replace("NOTE", Value::chr("new text"));
  a.go_top();
  EXPECT_EQ(a.get("NOTE").str, "keep me");
  a.go_bottom();
  EXPECT_EQ(a.get("NOTE").str, "new text");
  rt::close_area();
  const std::string after = host_bytes("LAG.DBT");
  EXPECT_EQ(after.substr(512, 8), "keep me\x1a");
  EXPECT_EQ(after.substr(0, 4), le32(3));
}

TEST_F(TableFileTest, UnknownMemoFormatsReadEmptyAndStayUntouched) {
  // dBASE IV (8Bh) keeps its memo texts in another format: the table opens without them.
  const std::string bytes = table_with_memo(0x8B, {"         1"});
  write_host("FOUR.DBF", bytes);
  rt::use("FOUR");
  rt::WorkArea& a = rt::current_area();
  ASSERT_TRUE(a.used());
  EXPECT_EQ(a.get("TAG").str, "R1  ");
  EXPECT_EQ(a.get("NOTE").str, "");
  a.replace("NOTE", Value::chr("lost?"));
  rt::close_area();
  EXPECT_EQ(host_bytes("FOUR.DBF").substr(32 * 3 + 2), bytes.substr(32 * 3 + 2)) << "the memo number was kept";
  EXPECT_TRUE(errors_.empty());
}

TEST_F(TableFileTest, ATableWhoseMemoFileIsMissingDoesNotOpen) {
  write_host("NOMEMO.DBF", table_with_memo(0x83, {"         1"}));
  rt::use("NOMEMO");
  EXPECT_FALSE(rt::current_area().used());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].info, "open error");
  EXPECT_EQ(errors_[0].operands[0].str, "NOMEMO.DBT");
  EXPECT_EQ(rt::dos_error(), 2);
}

TEST_F(TableFileTest, AFileThatHoldsNoTableIsAnOpenError) {
  write_host("JUNK.DBF", "not a table");
  rt::use("JUNK");
  EXPECT_FALSE(rt::current_area().used());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].model, "USE");
  EXPECT_EQ(errors_[0].operands[0].str, "JUNK.DBF");
  EXPECT_EQ(rt::dos_error(), 13);
}

}  // namespace
}  // namespace tables_test

namespace tables_test {
namespace {

// Holds the size a file may grow to, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit l = saved_;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_;
};

TEST_F(TablesTest, AFullDiskAsksWhetherToGoOn) {
  const struct {
    const char* what;
    std::function<void()> action;
    const char* key;
    bool ends;
    rlim_t limit;  // the table holds 8070 bytes, its text copy 8009
  } cases[] = {
      {"append, going on", [] { rt::current_area().append_blank(); }, "y", false, 8100},
      {"append, t goes on too", [] { rt::current_area().append_blank(); }, "t", false, 8100},
      {"append, ending", [] { rt::current_area().append_blank(); }, "n", true, 8100},
      {"text copy, going on", [] { rt::copy_to_text("OUT", rt::TextFormat::kSdf); }, "Y", false, 5000},
      {"text copy, ending", [] { rt::copy_to_text("OUT", rt::TextFormat::kSdf); }, "x", true, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rt::reset_errors();
    rt::create_table("BIG", {{"TEXT", 'C', 2000, 0}});
    rt::use("BIG");
    for (int i = 0; i < 4; ++i) rt::current_area().append_blank();
    console_->type(c.key);
    bool ended = false;
    {
      FileSizeLimit limit(c.limit);
      ended = ends_program(c.action);
    }
    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ(console_->pending(), 0u) << "the prompt took the key";
    rt::close_area();
  }
}

}  // namespace
}  // namespace tables_test
