// The start-up merge of pending entries: a kill at any step, or in the middle of the append,
// a second copy of the program, a full disk or a collection moved after an interrupted merge
// neither loses the pending entries nor merges them twice; the merged catalogue reads back in
// an independent DBF reader with its memo texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <fstream>

#include "catalogue/pending_merge.h"
#include "runtime/files/file_ops.h"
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
  bool start_killed_after(MergeStep step) { return shell_test::run_killed_after(pc_, step); }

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

// Waits for a child and gives its exit code (-1 when it did not exit).
int exit_code_of(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MergeTest, SecondCopyStartedDuringTheMergeIsToldTheCatalogueIsInUseAndChangesNothing) {
  pc_.close_all();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::fflush(nullptr);
  const pid_t first = fork();
  if (first == 0) {
    // The first copy stops a while once its marker is written: the second starts meanwhile.
    catalogue::set_merge_hook([&](MergeStep s) {
      if (s != MergeStep::kMarkerWritten) return;
      (void)!write(ready[1], "m", 1);
      usleep(400 * 1000);
    });
    pc_.run_program();
    pc_.close_all();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const pid_t second = fork();
  if (second == 0) {
    pc_.type("n");  // at "Retry? (Y/N)": leave
    const test_support::RunResult r = pc_.run_program();
    const bool told = pc_.row_text(0).find("open error TRUETYPE.DBF (32) in use") != std::string::npos &&
                      pc_.row_text(0).find("Retry? (Y/N)") != std::string::npos;
    _exit(r.ending == Ending::kProgramEnd && told ? 0 : 3);
  }
  EXPECT_EQ(exit_code_of(second), 0);
  EXPECT_EQ(exit_code_of(first), 0);
  expect_merged_once({catalogue_, pending_});
}

TEST_F(MergeTest, PendingTableClaimedByAnotherCopyIsLeftAlone) {
  // Another copy, started on another catalogue of the same program directory, holds the
  // pending table while it merges it: this copy says so and changes nothing.
  pc_.close_all();
  const std::string catalogue = pc_.read("CAT/TRUETYPE.DBF");
  const int held = ::open(pc_.host("CAT/MORERECS.DBF").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  pc_.type("n");
  EXPECT_EQ(pc_.run_program().ending, Ending::kProgramEnd);
  EXPECT_NE(pc_.row_text(0).find("open error MORERECS.DBF (32) in use"), std::string::npos) << pc_.row_text(0);
  pc_.close_all();
  ::close(held);
  EXPECT_EQ(pc_.read("CAT/TRUETYPE.DBF"), catalogue);
  EXPECT_TRUE(pc_.exists("CAT/MORERECS.DBF"));
  EXPECT_FALSE(pc_.exists("CAT/MORERECS.MRK"));
  start_again();
  expect_merged_once({catalogue_, pending_});
}

TEST_F(MergeTest, DiskFullDuringTheMergeLeavesTheCatalogueAsItWasAndThePendingEntriesForTheNextStart) {
  // A file size limit stands in for a full disk: writes past it come back short. Going on at
  // "disk full" (Y) and leaving there (N) both keep everything; the next start with room
  // merges every entry once. Y is asked for once, not for every write that follows, and the
  // user is told that the merge was taken back.
  for (const char answer : {'y', 'n'}) {
    SCOPED_TRACE(answer);
    SetUp();
    pc_.close_all();
    const std::string dbf = pc_.read("CAT/TRUETYPE.DBF"), dbt = pc_.read("CAT/TRUETYPE.DBT");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlim_t limit = rlim_t(std::max(dbf.size(), dbt.size()) + 100);
      const rlimit r{limit, limit};
      setrlimit(RLIMIT_FSIZE, &r);
      pc_.type(std::string(1, answer));
      const test_support::RunResult run = pc_.run_program();
      // After Y the run waits at the word that the merge was taken back (a second "disk full"
      // question would wait there instead).
      const bool told = pc_.row_text(5).find("The disk is full: the pending entries were not merged.") !=
                        std::string::npos;
      const bool as_expected = answer == 'y' ? run.ending == Ending::kInputExhausted && told
                                             : run.ending == Ending::kProgramEnd;
      pc_.close_all();
      _exit(as_expected ? 0 : 3);
    }
    ASSERT_EQ(exit_code_of(pid), 0);
    // The catalogue holds its records as before, and its memo file's next free block lies
    // within the file, so independent readers read it.
    EXPECT_EQ(stored_names(pc_.read("CAT/TRUETYPE.DBF")).size(), catalogue_.size());
    const std::string memo = pc_.read("CAT/TRUETYPE.DBT");
    EXPECT_EQ(memo.size(), dbt.size());
    const uint32_t next_free = uint32_t(uint8_t(memo[0])) | uint32_t(uint8_t(memo[1])) << 8;
    EXPECT_LE(uint64_t(next_free) * 512, memo.size());
    EXPECT_TRUE(pc_.exists("CAT/MORERECS.DBF"));
    EXPECT_TRUE(pc_.exists("CAT/MORERECS.DBT"));
    start_again();
    expect_merged_once({catalogue_, pending_});
  }
}

TEST(MergeMoved, InterruptedMergeIsTakenBackAndRedoneWhereverTheCollectionNowIs) {
  const std::vector<Entry> catalogue = entries("Font", 3), pending = entries("Pending", 2);
  const std::filesystem::path saved = std::filesystem::temp_directory_path() / ("moved-" + std::to_string(getpid()));
  {
    ShellPc old_place(shell_test::placed("OLD/CATSHELL", "OLD"));
    old_place.write_catalogue("OLD/TRUETYPE", catalogue);
    old_place.write_types("OLD/DBTYPES");
    old_place.write_catalogue("OLD/MORERECS", pending);
    old_place.close_all();
    ASSERT_TRUE(shell_test::run_killed_after(old_place, MergeStep::kAppended));
    ASSERT_TRUE(old_place.exists("OLD/MORERECS.MRK"));
    std::filesystem::copy(old_place.host("OLD"), saved, std::filesystem::copy_options::recursive);
  }
  ShellPc new_place(shell_test::placed("ELSE/WHERE/CATSHELL", "ELSE/WHERE"));
  std::filesystem::copy(saved, new_place.host("ELSE/WHERE"),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(saved);
  ASSERT_EQ(new_place.run_program().ending, Ending::kInputExhausted);
  new_place.close_all();
  const std::vector<std::string> names = stored_names(new_place.read("ELSE/WHERE/TRUETYPE.DBF"));
  std::vector<std::string> want;
  for (const auto* group : {&catalogue, &pending})
    for (const Entry& e : *group) want.push_back(e.name);
  EXPECT_EQ(names, want);
  for (const char* leftover : {"ELSE/WHERE/MORERECS.DBF", "ELSE/WHERE/MORERECS.MRK"})
    EXPECT_FALSE(new_place.exists(leftover)) << leftover;
}

}  // namespace
