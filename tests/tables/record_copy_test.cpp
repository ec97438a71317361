// APPEND FROM another table and COPY TO a text file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/files/file_names.h"
#include "runtime/tables/record_copy.h"
#include "tests/tables/tables_fixture.h"

namespace tables_test {
namespace {

using rt::Value;

// A negative price leaves PRICE blank, and a `when` of 0 is the blank date.
struct Row {
  std::string name;
  double price;  // < 0: left blank
  int32_t when;
  bool ok;
  std::string note;
  bool deleted = false;
};

class RecordCopyTest : public TablesTest {
 protected:
  // NAME C 8, PRICE N 6 2, WHEN D, OK L, NOTE M, filled with `rows`.
  void make_table(const std::string& file, const std::vector<Row>& rows,
                  std::vector<rt::dbf::FieldSpec> fields = {{"NAME", 'C', 8, 0},
                                                            {"PRICE", 'N', 6, 2},
                                                            {"WHEN", 'D', 0, 0},
                                                            {"OK", 'L', 0, 0},
                                                            {"NOTE", 'M', 0, 0}}) {
    // The table is created, filled through a work area and closed again, so each test reopens it
    // with use().
    rt::create_table(file, fields);
    rt::use(file);
    rt::WorkArea& a = rt::current_area();
    for (const Row& r : rows) {
      a.append_blank();
      a.replace("NAME", Value::chr(r.name));
      if (r.price >= 0) a.replace("PRICE", Value::number(r.price));
      a.replace("WHEN", Value::day(r.when));
      a.replace("OK", Value::boolean(r.ok));
      // field_index is negative when NOTE is absent, so field lists without a memo skip it.
      if (a.field_index("NOTE") >= 0) a.replace("NOTE", Value::chr(r.note));
      a.set_deleted(r.deleted);
    }
    rt::close_area();
  }
  // The second row is entirely blank. The third is deleted and its 700-byte memo runs past one
  // 512-byte block.
  const std::vector<Row> rows_ = {
      {"Ann", 12.5, rt::julian(2024, 1, 31), true, "first note"},
      {"", -1, 0, false, ""},
      {"Cy Long!", 0, rt::julian(1999, 12, 1), true, std::string(700, 'c'), true},
  };
};

// SDF writes each field at full width with no separators. Delimited writes texts in the given
// quote with blanks trimmed, and leaves blank numbers and dates empty; delimiter 0 separates
// fields with single blanks and uses no quotes. Memo fields are left out, lines end in CR LF, the
// file ends with 1Ah, and the deleted third row is copied here.
TEST_F(RecordCopyTest, TextCopiesHaveTheExactBytes) {
  make_table("SRC", rows_);
  const struct {
    const char* file;
    rt::TextFormat format;
    char delimiter;
    const char* host;
    std::string bytes;
  } cases[] = {
      {"OUT", rt::TextFormat::kSdf, '"', "OUT.TXT",
       padded("Ann", 8) + " 12.50" + "20240131T\r\n" + std::string(8 + 6 + 8, ' ') + "F\r\n" +
           "Cy Long!" + "  0.00" + "19991201T\r\n\x1a"},
      {"DATABASE.DEL", rt::TextFormat::kDelimited, '"', "DATABASE.DEL",
       "\"Ann\",12.50,20240131,T\r\n"
       "\"\",,,F\r\n"
       "\"Cy Long!\",0.00,19991201,T\r\n\x1a"},
      {"QUOTE.TXT", rt::TextFormat::kDelimited, '\'', "QUOTE.TXT",
       "'Ann',12.50,20240131,T\r\n"
       "'',,,F\r\n"
       "'Cy Long!',0.00,19991201,T\r\n\x1a"},
      {"BLANK", rt::TextFormat::kDelimited, 0, "BLANK.TXT",
       "Ann 12.50 20240131 T\r\n"
       "   F\r\n"
       "Cy Long! 0.00 19991201 T\r\n\x1a"},
  };
  rt::use("SRC");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write_host(c.host, std::string(500, 'x'));  // an existing file is replaced
    // BLANK gets .TXT added, while DATABASE.DEL and QUOTE.TXT keep the extension they name.
    rt::copy_to_text(c.file, c.format, c.delimiter);
    EXPECT_EQ(host_bytes(c.host), c.bytes);
    EXPECT_TRUE(rt::current_area().eof()) << "the source is left at end-of-file";
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(RecordCopyTest, TextCopiesTakeOnlyVisibleRecords) {
  make_table("SRC", rows_);
  rt::use("SRC");
  // Only Ann has a price above 1.
  rt::current_area().set_filter("price > 1");
  rt::copy_to_text("SOME", rt::TextFormat::kDelimited);
  EXPECT_EQ(host_bytes("SOME.TXT"), "\"Ann\",12.50,20240131,T\r\n\x1a");
  // With deleted records skipped and the filter ok, the deleted third row drops out, leaving Ann.
  rt::table_settings().skip_deleted = true;
  rt::current_area().set_filter("ok");
  rt::copy_to_text("SOME", rt::TextFormat::kSdf);
  EXPECT_EQ(host_bytes("SOME.TXT"), padded("Ann", 8) + " 12.50" + "20240131T\r\n\x1a");
  // Nothing visible: the file is made, and stays empty (no end byte either).
  rt::current_area().set_filter("price > 100");
  rt::copy_to_text("NONE", rt::TextFormat::kSdf);
  ASSERT_TRUE(host_exists("NONE.TXT"));
  EXPECT_EQ(host_bytes("NONE.TXT"), "");
}

// The rows are appended in order with their memo texts and deletion flags, and the blank price
// reads as 0.
TEST_F(RecordCopyTest, AppendingFromATableWithTheSameFields) {
  make_table("TARGET", {{"Old", 1, 0, true, "old note"}});
  make_table("MORE", rows_);
  rt::use("TARGET");
  rt::append_from("MORE");
  rt::WorkArea& a = rt::current_area();
  EXPECT_EQ(a.record_count(), 4u);
  EXPECT_EQ(a.recno(), 4u) << "left on the last appended record";
  for (uint32_t r = 1; r <= 4; ++r) {
    SCOPED_TRACE(r);
    a.go_to(r);
    // Record 1 is the target's own row, and records 2 to 4 are rows_[0] to rows_[2].
    const Row& want = r == 1 ? Row{"Old", 1, 0, true, "old note"} : rows_[r - 2];
    EXPECT_EQ(a.get("NAME").str, padded(want.name, 8));
    EXPECT_EQ(a.get("PRICE").num, want.price < 0 ? 0 : want.price);
    EXPECT_EQ(a.get("WHEN").date, want.when);
    EXPECT_EQ(a.get("OK").logic, want.ok);
    EXPECT_EQ(a.get("NOTE").str, want.note);
    EXPECT_EQ(a.deleted(), want.deleted);
  }
  rt::close_area();
  // The pending table itself is untouched.
  rt::use("MORE");
  EXPECT_EQ(rt::current_area().record_count(), 3u);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(RecordCopyTest, AppendingFromATableWithOtherFieldsMatchesThemByName) {
  // The source: a longer NAME, a PRICE with other decimals, an EXTRA field, NOTE as text,
  // and no WHEN.
  make_table("OTHER", {}, {{"EXTRA", 'C', 5, 0}, {"NOTE", 'C', 20, 0}, {"NAME", 'C', 12, 0}, {"PRICE", 'N', 8, 3}, {"OK", 'L', 0, 0}});
  rt::use("OTHER");
  rt::WorkArea& s = rt::current_area();
  s.append_blank();
  s.replace("EXTRA", Value::chr("xx"));
  s.replace("NOTE", Value::chr("a short note"));
  s.replace("NAME", Value::chr("Longer name!"));
  s.replace("PRICE", Value::number(3.125));
  s.replace("OK", Value::boolean(true));
  s.set_deleted(true);
  rt::close_area();
  make_table("TARGET", {});
  rt::use("TARGET");
  rt::append_from("OTHER");
  rt::WorkArea& a = rt::current_area();
  ASSERT_EQ(a.record_count(), 1u);
  // "Longer name!" is cut to the target's 8 characters.
  EXPECT_EQ(a.get("NAME").str, "Longer n");
  // 3.125 from 3 decimals is stored with the target's 2, as 3.13.
  EXPECT_EQ(a.get("PRICE").num, 3.13);
  EXPECT_EQ(a.get("WHEN").date, 0) << "a field the source lacks stays blank";
  EXPECT_TRUE(a.get("OK").logic);
  // The character NOTE brings its whole 20 bytes, trailing blanks included, into the memo.
  EXPECT_EQ(a.get("NOTE").str, std::string("a short note") + std::string(8, ' '));
  EXPECT_TRUE(a.deleted());
  rt::close_area();

  // And back: the memo text goes into a character field, cut to its width.
  make_table("MEMOS", rows_);
  rt::use("OTHER");
  rt::append_from("MEMOS");
  rt::WorkArea& o = rt::current_area();
  ASSERT_EQ(o.record_count(), 4u);
  o.go_to(2);
  // The 10-character memo is padded to 20, while the 700 c's below are cut to 20.
  EXPECT_EQ(o.get("NOTE").str, padded("first note", 20));
  EXPECT_EQ(o.get("PRICE").num, 12.5);
  o.go_to(4);
  EXPECT_EQ(o.get("NOTE").str, std::string(20, 'c'));
  EXPECT_EQ(o.get("EXTRA").str, "     ");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(RecordCopyTest, AnIndependentReaderReadsTheMergedTable) {
  make_table("TARGET", {{"Old", 1, 0, true, "old note"}});
  make_table("MORE", rows_);
  rt::use("TARGET");
  rt::append_from("MORE");
  rt::close_area();
  // Reads the merged table with the dbfread Python library. Each printed line holds the name, the
  // memo length and the memo's first five characters.
  const std::string cmd = "/usr/bin/python3 -c 'import dbfread\n"
                          "for r in dbfread.DBF(\"" + (root_ / "TARGET.DBF").string() +
                          "\", encoding=\"cp437\"):\n  n = r[\"NOTE\"] or \"\"\n  print(r[\"NAME\"], len(n), n[:5])' 2>&1";
  std::string out;
  // popen runs the command through the shell, and 2>&1 puts error messages into the captured
  // output, so a missing interpreter or module shows up as a mismatch.
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  // dbfread leaves out deleted records.
  EXPECT_EQ(out, "Old 8 old n\nAnn 10 first\n 0 \n");
}

// A missing source gives one USE open error naming NOPE.DBF and leaves the target unchanged.
// 123456789 cannot fit PRICE N 6 2, so the append ends the program with "field numeric overflow".
TEST_F(RecordCopyTest, AppendFailures) {
  make_table("TARGET", {{"Old", 1, 0, true, "old note"}});
  // A source that is missing: open error with MODEL "USE", the target as it was.
  rt::use("TARGET");
  rt::append_from("NOPE");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].model, "USE");
  EXPECT_EQ(errors_[0].operands[0].str, "NOPE.DBF");
  EXPECT_EQ(rt::current_area().record_count(), 1u);
  // A number too wide for the target field.
  make_table("WIDE", {}, {{"PRICE", 'N', 9, 0}});
  rt::use("WIDE");
  rt::current_area().append_blank();
  rt::current_area().replace("PRICE", Value::number(123456789));
  rt::use("TARGET");
  // Clears the first error so that the overflow is the only one counted.
  errors_.clear();
  EXPECT_TRUE(ends_program([] { rt::append_from("WIDE"); }));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].info, "field numeric overflow");
}

}  // namespace
}  // namespace tables_test
