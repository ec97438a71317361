// The start-up merge of pending entries: a kill at any step, or in the middle of the append,
// neither loses the pending entries nor merges them twice; the merged catalogue reads back in
// an independent DBF reader with its memo texts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "catalogue/pending_merge.h"
#include "runtime/tables/file_ops.h"
#include "runtime/tables/workarea.h"
#include "tests/shell/shell_fixture.h"

namespace {

using catalogue::MergeStep;
using shell_test::Entry;
using shell_test::entries;
using shell_test::ShellPc;
using shell_test::stored_names;
using test_support::Ending;

struct Stored {
  std::string name, description, advert;
  bool operator==(const Stored&) const = default;
  friend void PrintTo(const Stored& s, std::ostream* os) { *os << "{" << s.name << " | " << s.description.size() << " | " << s.advert << "}"; }
};

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<Stored> expected(const std::vector<std::vector<Entry>>& groups) {
  std::vector<Stored> out;
  for (const auto& g : groups)
    for (const Entry& e : g) out.push_back({e.name, e.description, e.advert});
  return out;
}

// Every record of the catalogue with its memo texts, read through the run-time.
std::vector<Stored> read_catalogue() {
  std::vector<Stored> out;
  rt::select(10);
  rt::use("C:\\CAT\\TRUETYPE", "CHECK");
  rt::WorkArea& a = rt::current_area();
  for (uint32_t r = 1; r <= a.record_count(); ++r) {
    a.go_to(r);
    out.push_back({trimmed(a.get("NAME").str), a.get("DESCRIPTIO").str, a.get("ADVERT").str});
  }
  rt::close_area();
  return out;
}

class MergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_.write_catalogue("CAT/TRUETYPE", catalogue_);
    pc_.write_types("CAT/DBTYPES");
    pc_.write_catalogue("CAT/MORERECS", pending_);
  }
  void TearDown() override { catalogue::set_merge_hook(nullptr); }

  // Starts the program in a child process that dies (without closing anything) right after
  // `step`; returns true when it died there.
  bool start_killed_after(MergeStep step) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      catalogue::set_merge_hook([step](MergeStep s) {
        if (s == step) _exit(0);
      });
      pc_.run_program();
      _exit(2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Starts the program as the user does next time, up to the menu, and ends it in order.
  void start_again() {
    ASSERT_EQ(pc_.run_program().ending, Ending::kInputExhausted);
    pc_.close_all();
  }

  void expect_merged_once(const std::vector<std::vector<Entry>>& groups) {
    if (!groups.empty()) {
      EXPECT_EQ(read_catalogue(), expected(groups));
    }
    for (const char* leftover : {"CAT/MORERECS.DBF", "CAT/MORERECS.DBT", "CAT/MORERECS.MRK", "CAT/MORERECS.MR$"})
      EXPECT_FALSE(pc_.exists(leftover)) << leftover;
  }

  ShellPc pc_;
  std::vector<Entry> catalogue_ = entries("Font", 3);
  std::vector<Entry> pending_ = entries("Pending", 2);
};

TEST_F(MergeTest, KilledAfterAnyStepTheNextStartMergesExactlyOnce) {
  const MergeStep steps[] = {MergeStep::kMarkerWritten, MergeStep::kAppended, MergeStep::kPendingTableDeleted,
                             MergeStep::kPendingMemoDeleted, MergeStep::kMarkerRemoved};
  for (MergeStep step : steps) {
    SCOPED_TRACE(int(step));
    SetUp();  // the same files again
    pc_.close_all();
    ASSERT_TRUE(start_killed_after(step));
    pc_.close_all();
    start_again();
    expect_merged_once({catalogue_, pending_});
  }
}

TEST_F(MergeTest, KilledInTheMiddleOfTheAppend) {
  // The table layer writes each record whole and then raises the count: a kill leaves some of
  // the pending records counted, a last one perhaps only partly written, and memo texts of
  // records that never came.
  struct Case {
    const char* name;
    uint32_t counted;     // records the header counts after the kill
    size_t extra_bytes;   // bytes of the next record written
  } const cases[] = {{"one of two counted", 4, 0}, {"one counted, the next cut short", 4, 17}, {"none counted", 3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    pc_.close_all();
    ASSERT_TRUE(start_killed_after(MergeStep::kAppended));
    std::string dbf = pc_.read("CAT/TRUETYPE.DBF");
    const size_t header = size_t(uint8_t(dbf[8])) | size_t(uint8_t(dbf[9])) << 8;
    const size_t length = size_t(uint8_t(dbf[10])) | size_t(uint8_t(dbf[11])) << 8;
    for (int i = 0; i < 4; ++i) dbf[size_t(4 + i)] = char((c.counted >> (8 * i)) & 0xFF);
    dbf.resize(header + c.counted * length + c.extra_bytes);
    std::ofstream(pc_.host("CAT/TRUETYPE.DBF"), std::ios::binary | std::ios::trunc) << dbf;
    pc_.close_all();
    start_again();
    expect_merged_once({catalogue_, pending_});
  }
}

TEST_F(MergeTest, NewPendingEntriesAfterAnInterruptedDeletionAreMergedToo) {
  ASSERT_TRUE(start_killed_after(MergeStep::kPendingTableDeleted));
  pc_.close_all();
  const auto newer = entries("Newer", 1);
  pc_.write_catalogue("CAT/MORERECS", newer);
  start_again();
  expect_merged_once({catalogue_, pending_, newer});
}

TEST_F(MergeTest, PendingTableWithoutMemoFieldsMergesFieldByField) {
  // Pending entries that carry only some of the catalogue's fields and no memo file: the
  // other fields stay blank, and the absent MORERECS.DBT is passed over.
  std::filesystem::remove(pc_.host("CAT/MORERECS.DBF"));
  std::filesystem::remove(pc_.host("CAT/MORERECS.DBT"));
  rt::create_table("C:\\CAT\\MORERECS", {{"NAME", 'C', 20, 0}, {"VENDOR", 'C', 30, 0}});
  rt::select(9);
  rt::use("C:\\CAT\\MORERECS");
  for (const char* name : {"Plain 1", "Plain 2"}) {
    rt::current_area().append_blank();
    rt::current_area().replace("NAME", rt::Value::chr(name));
  }
  pc_.close_all();
  ASSERT_FALSE(pc_.exists("CAT/MORERECS.DBT"));
  start_again();
  std::vector<Stored> want = expected({catalogue_});
  want.push_back({"Plain 1", "", ""});
  want.push_back({"Plain 2", "", ""});
  expect_merged_once({});
  EXPECT_EQ(read_catalogue(), want);
}

TEST_F(MergeTest, MergedEntriesReadBackInAnIndependentReader) {
  if (std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0) GTEST_SKIP() << "python3-dbfread missing";
  start_again();
  const std::string out = (pc_.dir() / "dbfread.txt").string();
  const std::string script =
      "import dbfread\n"
      "for r in dbfread.DBF('" + pc_.host("CAT/TRUETYPE.DBF").string() + "', encoding='cp437'):\n"
      "    print(repr((r['NAME'], r['DESCRIPTIO'], r['ADVERT'] or '')))\n";
  const std::string py = (pc_.dir() / "read.py").string();
  std::ofstream(py) << script;
  ASSERT_EQ(std::system(("/usr/bin/python3 " + py + " > " + out).c_str()), 0);
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::string> want;
  for (const Stored& s : expected({catalogue_, pending_}))
    want.push_back("('" + s.name + "', '" + s.description + "', '" + s.advert + "')");
  EXPECT_EQ(lines, want);
  EXPECT_EQ(stored_names(pc_.read("CAT/TRUETYPE.DBF")).size(), want.size());
}

}  // namespace
