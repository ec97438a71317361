// Work areas: opening and selecting, moving through visible records under filters and the
// skip-deleted setting, reading fields from expressions, changing records, the index hooks,
// and the failures raised.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_names.h"
#include "tests/tables/tables_fixture.h"

namespace tables_test {
namespace {

using rt::Value;

struct Entry {
  std::string name;
  int disknum;
  bool deleted;
};

class WorkAreaTest : public TablesTest {
 protected:
  // DISKS: NAME C 12, DISKNUM N 3, NOTE M.
  void make_disks(const std::vector<Entry>& entries, const std::string& file = "DISKS") {
    rt::create_table(file, {{"NAME", 'C', 12, 0}, {"DISKNUM", 'N', 3, 0}, {"NOTE", 'M', 0, 0}});
    rt::use(file);
    rt::WorkArea& a = rt::current_area();
    for (const Entry& e : entries) {
      a.append_blank();
      a.replace("NAME", Value::chr(e.name));
      a.replace("DISKNUM", Value::number(e.disknum));
      a.replace("NOTE", Value::chr("about " + e.name));
      a.set_deleted(e.deleted);
    }
    rt::close_area();
  }

  // Record numbers met going forward from the top, and backward from the bottom.
  std::vector<uint32_t> forward(rt::WorkArea& a) {
    std::vector<uint32_t> seen;
    for (a.go_top(); !a.eof(); a.skip(1)) seen.push_back(a.recno());
    return seen;
  }
  std::vector<uint32_t> backward(rt::WorkArea& a) {
    std::vector<uint32_t> seen;
    for (a.go_bottom(); !a.eof(); a.skip(-1)) {
      seen.push_back(a.recno());
      if (a.bof()) {
        seen.pop_back();
        break;
      }
    }
    return seen;
  }
};

const std::vector<Entry> kSix = {{"zero", 0, false}, {"one", 1, false},  {"two", 2, true},
                                 {"nil", 0, false},  {"four", 4, false}, {"none", 0, false}};

TEST_F(WorkAreaTest, VisibleRecordsUnderFiltersAndSkipDeleted) {
  make_disks(kSix);
  rt::use("DISKS");
  rt::WorkArea& a = rt::current_area();
  const struct {
    const char* filter;
    bool skip_deleted;
    std::vector<uint32_t> order;
  } cases[] = {
      {"", false, {1, 2, 3, 4, 5, 6}},
      {"", true, {1, 2, 4, 5, 6}},
      {"disknum<>0", false, {2, 3, 5}},
      {"disknum<>0", true, {2, 5}},
      {"disknum>100", false, {}},
      {"name='n'", false, {4, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + (c.skip_deleted ? " skip deleted" : ""));
    rt::table_settings().skip_deleted = c.skip_deleted;
    a.set_filter(c.filter);
    EXPECT_EQ(forward(a), c.order);
    std::vector<uint32_t> reversed(c.order.rbegin(), c.order.rend());
    EXPECT_EQ(backward(a), reversed);
    if (c.order.empty()) {
      a.go_top();
      EXPECT_TRUE(a.eof());
      EXPECT_TRUE(a.bof());
      EXPECT_EQ(a.recno(), 7u);
    }
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(WorkAreaTest, EdgesOfSkipAndGoto) {
  make_disks(kSix);
  rt::use("DISKS");
  rt::WorkArea& a = rt::current_area();
  a.set_filter("disknum<>0");
  // Back before the first visible record: beginning-of-file, still on that record.
  a.go_top();
  a.skip(-1);
  EXPECT_TRUE(a.bof());
  EXPECT_FALSE(a.eof());
  EXPECT_EQ(a.recno(), 2u);
  // Past the last one: end-of-file at record count + 1, fields blank.
  a.go_bottom();
  EXPECT_EQ(a.recno(), 5u);
  a.skip(1);
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(a.recno(), 7u);
  EXPECT_EQ(a.get("NAME").str, std::string(12, ' '));
  EXPECT_EQ(a.get("DISKNUM").num, 0);
  EXPECT_EQ(a.get("NOTE").str, "");
  // Further forward stays at the end; back from the end reaches the last visible record.
  a.skip(1);
  EXPECT_EQ(a.recno(), 7u);
  a.skip(-1);
  EXPECT_EQ(a.recno(), 5u);
  a.skip(-2);
  EXPECT_EQ(a.recno(), 2u);
  // GOTO positions even on a record the filter hides; beyond the count gives end-of-file.
  a.go_to(4);
  EXPECT_EQ(a.recno(), 4u);
  EXPECT_EQ(a.get("NAME").str, "nil         ");
  a.skip(1);
  EXPECT_EQ(a.recno(), 5u);
  a.go_to(99);
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(a.recno(), 7u);
}

TEST_F(WorkAreaTest, ExpressionsReadTheCurrentAreasFieldsAndFlags) {
  make_disks(kSix);
  make_disks({{"other", 9, false}}, "OTHER");
  rt::select(1);
  rt::use("DISKS", "CATDB");
  rt::select(2);
  rt::use("OTHER");
  rt::select("catdb");
  rt::current_area().go_to(3);
  rt::set_var("NAME", Value::chr("a variable"));

  EXPECT_EQ(rt::display(rt::eval_text("name")), "two         ");
  EXPECT_EQ(rt::display(rt::eval_text("disknum + 1")), "         3");
  EXPECT_EQ(rt::eval_text("note").str, "about two");
  EXPECT_EQ(rt::eval_text("other->name").str, "other       ");
  EXPECT_TRUE(rt::eval_text("deleted()").logic);
  EXPECT_EQ(rt::eval_text("recno()").num, 3);
  EXPECT_EQ(rt::eval_text("reccount()").num, 6);
  EXPECT_EQ(rt::eval_text("lastrec()").num, 6);
  EXPECT_EQ(rt::eval_text("alias()").str, "CATDB");
  EXPECT_EQ(rt::eval_text("select()").num, 1);
  EXPECT_EQ(rt::eval_text("fcount()").num, 3);
  EXPECT_EQ(rt::eval_text("fieldname(2)").str, "DISKNUM");
  EXPECT_FALSE(rt::eval_text("eof()").logic);

  // Another table current: the same prepared expression reads its field.
  const rt::PreparedPtr name = rt::prepare("name");
  EXPECT_EQ(rt::evaluate(*name).str, "two         ");
  rt::select("OTHER");
  EXPECT_EQ(rt::evaluate(*name).str, "other       ");
  EXPECT_EQ(rt::eval_text("alias()").str, "OTHER");
  // An area without a table: the variable is found instead of a field.
  rt::select(3);
  EXPECT_EQ(rt::evaluate(*name).str, "a variable");
  EXPECT_TRUE(rt::eval_text("eof()").logic == false && rt::eval_text("recno()").num == 0);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(WorkAreaTest, SelectingAreas) {
  make_disks(kSix);
  rt::select(0);
  EXPECT_EQ(rt::current_area_number(), 1);
  rt::use("DISKS");
  rt::select(0);
  EXPECT_EQ(rt::current_area_number(), 2) << "0 selects the lowest free area";
  rt::select(250);
  EXPECT_EQ(rt::current_area_number(), 250);
  EXPECT_EQ(rt::find_area("disks")->number(), 1);
  EXPECT_EQ(rt::find_area("A")->number(), 1);
  EXPECT_TRUE(ends_program([] { rt::select(251); }));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].info, "type mismatch");
  EXPECT_EQ(rt::current_area_number(), 250);
}

TEST_F(WorkAreaTest, ChangedRecordsAreWrittenWhenTheAreaMoves) {
  make_disks(kSix);
  rt::use("DISKS");
  rt::WorkArea& a = rt::current_area();
  a.go_to(2);
  a.replace("NAME", Value::chr("renamed"));
  a.replace("NOTE", Value::chr(std::string(600, 'n')));
  a.set_deleted(true);
  a.skip(1);
  // Read back through a second area on the same file... after the first let go of it.
  rt::close_area();
  rt::use("DISKS");
  a.go_to(2);
  EXPECT_EQ(a.get("NAME").str, "renamed     ");
  EXPECT_EQ(a.get("NOTE").str, std::string(600, 'n'));
  EXPECT_TRUE(a.deleted());
  a.go_to(1);
  EXPECT_EQ(a.get("NOTE").str, "about zero");
}

TEST_F(WorkAreaTest, FailuresOfTableOperations) {
  make_disks(kSix);
  const struct {
    const char* what;
    std::function<void()> action;
    rt::ErrorClass cls;
    std::string info;
  } cases[] = {
      {"no table", [] { rt::select(5); rt::current_area().go_top(); }, rt::ErrorClass::kDb, "database required"},
      {"skip without table", [] { rt::select(5); rt::current_area().skip(1); }, rt::ErrorClass::kDb, "database required"},
      {"number too wide",
       [] { rt::select(1); rt::current_area().go_to(1); rt::current_area().replace("DISKNUM", Value::number(1000)); },
       rt::ErrorClass::kDb, "field numeric overflow"},
      {"text into a number",
       [] { rt::select(1); rt::current_area().replace("DISKNUM", Value::chr("1")); }, rt::ErrorClass::kMisc,
       "type mismatch"},
      {"filter that is not logical",
       [] { rt::select(1); rt::current_area().set_filter("disknum"); rt::current_area().go_top(); },
       rt::ErrorClass::kMisc, "type mismatch (in filter)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rt::reset_errors();
    for (rt::ErrorClass cls : {rt::ErrorClass::kMisc, rt::ErrorClass::kDb})
      rt::set_error_procedure(cls, [this](const rt::ErrorCall& call) {
        errors_.push_back(call);
        return Value::boolean(false);
      });
    errors_.clear();
    rt::select(1);
    rt::use("DISKS");
    rt::current_area().set_filter("");
    EXPECT_TRUE(ends_program(c.action));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].cls, c.cls);
    EXPECT_EQ(errors_[0].info, c.info);
  }
  // The refused number left the record as it was.
  rt::reset_errors();
  rt::select(1);
  rt::use("DISKS");
  EXPECT_EQ(rt::current_area().get("DISKNUM").num, 0);
}

TEST_F(WorkAreaTest, OpenErrorsNameTheFileAndTheDosCode) {
  make_disks(kSix);
  // A missing table: retried as long as the error procedure says so, then the area stays empty.
  // The message names the procedure and the line of the USE.
  retries_left_ = 2;
  int use_line = 0;
  {
    rt::Procedure proc("OPENER");
    use_line = __LINE__ + 1;
    rt::use("MISSING");
  }
  ASSERT_EQ(errors_.size(), 3u);
  for (const auto& e : errors_) {
    EXPECT_EQ(e.name, "OPENER");
    EXPECT_EQ(e.line, use_line);
    EXPECT_EQ(e.cls, rt::ErrorClass::kOpen);
    EXPECT_EQ(e.info, "open error");
    EXPECT_EQ(e.model, "USE");
    EXPECT_EQ(e.operands[0].str, "MISSING.DBF");
  }
  EXPECT_EQ(rt::dos_error(), 2);
  EXPECT_FALSE(rt::current_area().used());

  // A read-only table cannot be opened for writing: it is opened for reading, without a word,
  // so that a read-only collection can be browsed.
  errors_.clear();
  ASSERT_EQ(pc::the().dos().set_attributes("DISKS.DBF", pc::attr::kReadOnly), 0);
  rt::use("DISKS");
  EXPECT_TRUE(errors_.empty());
  ASSERT_TRUE(rt::current_area().used());
  EXPECT_TRUE(rt::current_area().table()->read_only());
  EXPECT_EQ(rt::current_area().record_count(), 6u);
  rt::close_area();
  // A good open clears both codes.
  ASSERT_EQ(pc::the().dos().set_attributes("DISKS.DBF", 0), 0);
  rt::use("MISSING");
  EXPECT_EQ(rt::dos_error(), 2);
  rt::use("disks");
  EXPECT_FALSE(rt::current_area().table()->read_only());
  EXPECT_TRUE(rt::current_area().used());
  EXPECT_EQ(rt::current_area().alias(), "DISKS");
  EXPECT_EQ(rt::dos_error(), 0);
  EXPECT_FALSE(rt::net_error());
}

// An index that orders records by descending record number and notes what it is told.
class ReverseIndex : public rt::IndexHandle {
 public:
  explicit ReverseIndex(std::vector<std::string>* log) : log_(log) {}
  uint32_t first() override { return rt::current_area().record_count(); }
  uint32_t last() override { return rt::current_area().record_count() ? 1 : 0; }
  uint32_t next(uint32_t recno) override {
    check_current(recno);
    return recno - 1;
  }
  uint32_t prev(uint32_t recno) override {
    check_current(recno);
    return recno < rt::current_area().record_count() ? recno + 1 : 0;
  }
  void appended(uint32_t recno) override { note("appended", recno); }
  void changing(uint32_t recno) override { note("changing", recno); }
  void changed(uint32_t recno) override { note("changed", recno); }
  std::string key_text() const override { return "-recno()"; }
  void close() override { log_->push_back("close"); }

 private:
  void check_current(uint32_t recno) {
    if (rt::current_area().recno() != recno) log_->push_back("not current " + std::to_string(recno));
  }
  // Records the call with the key it would compute: the NAME of the buffer it is shown.
  void note(const char* what, uint32_t recno) {
    log_->push_back(std::string(what) + " " + std::to_string(recno) + " " + rt::eval_text("trim(name)").str);
  }
  std::vector<std::string>* log_;
};

TEST_F(WorkAreaTest, TheControllingIndexGivesTheOrderAndHearsOfChanges) {
  make_disks(kSix);
  rt::use("DISKS");
  rt::select(2);  // the index must be told with its own area current
  rt::WorkArea& a = rt::area(1);
  std::vector<std::string> log;
  a.add_index(std::make_unique<ReverseIndex>(&log));
  a.set_filter("disknum<>0");
  EXPECT_EQ(forward(a), (std::vector<uint32_t>{5, 3, 2}));
  EXPECT_EQ(backward(a), (std::vector<uint32_t>{2, 3, 5}));

  log.clear();
  a.go_to(2);
  a.replace("NAME", Value::chr("changed"));
  a.replace("DISKNUM", Value::number(7));
  a.append_blank();
  a.replace("NAME", Value::chr("fresh"));
  a.close_indexes();
  EXPECT_EQ(log, (std::vector<std::string>{"changing 2 one", "changed 2 changed", "appended 7 ", "changing 7 ",
                                           "changed 7 fresh", "close"}));
  EXPECT_EQ(rt::current_area_number(), 2);
}

}  // namespace
}  // namespace tables_test
