// The lookup indexes answer for the catalogue as it is: entries merged at start are in every
// index (added, not rebuilt), and a change another program made to a table since the indexes
// were written (a record appended, removed or renamed, another catalogue's index put in place)
// has them rebuilt at the next start. Each index is read back by an independent reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "catalogue/pending_merge.h"
#include "runtime/index/index.h"
#include "runtime/tables/workarea.h"
#include "tests/shell/index_match.h"
#include "tests/shell/shell_fixture.h"

namespace {

using catalogue::MergeStep;
using shell_test::Entry;
using shell_test::entries;
using shell_test::ShellPc;
using test_support::Ending;

const char* const kIndexes[] = {"TYPE.NTX",    "NAME.NTX",    "VENDOR.NTX", "LIBNAME.NTX",
                                "RELDATE.NTX", "ADDDATE.NTX", "DBTYPES.NTX"};

// The host file's identity: an index written anew (built into a temporary file that takes
// its name) is another file; one kept up to date in place is the same.
ino_t inode(const ShellPc& pc, const std::string& relative) {
  struct stat st {};
  return ::stat(pc.host(relative).c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<ino_t> index_inodes(const ShellPc& pc) {
  std::vector<ino_t> out;
  for (const char* index : kIndexes) out.push_back(inode(pc, std::string("CAT/") + index));
  return out;
}

// Starts the program up to the menu and ends it in order.
void start(ShellPc& pc) {
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  pc.close_all();
}

// True when a NAME lookup of `name` (as typed: folded to upper case) finds it.
bool name_found(const std::string& name) {
  rt::select("CATDB");
  rt::close_indexes();
  rt::set_index({"NAME"});
  std::string key = name;
  for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
  rt::seek(rt::Value::chr(key));
  return rt::current_area().found();
}

void expect_indexes_match(const ShellPc& pc) {
  const auto problems = shell_test::independent_index_problems(pc, "CAT");
  if (!problems) {
    ADD_FAILURE() << "Perl's XBase::Index is not installed (libdbd-xbase-perl)";
    return;
  }
  EXPECT_EQ(*problems, std::vector<std::string>{});
}

class IndexUpkeep : public ::testing::Test {
 protected:
  void SetUp() override {
    // Enough entries that the name index has several pages and the added keys split some.
    pc_.write_catalogue("CAT/TRUETYPE", catalogue_);
    pc_.write_types("CAT/DBTYPES");
    start(pc_);  // builds the indexes
  }
  void TearDown() override { catalogue::set_merge_hook(nullptr); }

  ShellPc pc_;
  std::vector<Entry> catalogue_ = entries("Font", 60);
};

TEST_F(IndexUpkeep, MergedEntriesAreInEveryLookupIndexWithoutARebuild) {
  const std::vector<ino_t> built = index_inodes(pc_);
  pc_.write_catalogue("CAT/MORERECS", entries("Pending", 30));
  pc_.close_all();
  ASSERT_EQ(pc_.run_program().ending, Ending::kInputExhausted);
  for (const char* name : {"Pending 1", "Pending 17", "Pending 30", "Font 60"}) EXPECT_TRUE(name_found(name)) << name;
  pc_.close_all();
  EXPECT_FALSE(pc_.exists("CAT/MORERECS.DBF"));
  expect_indexes_match(pc_);
  EXPECT_EQ(index_inodes(pc_), built);  // added to, not built anew

  // The next start trusts them as they are: nothing is rebuilt, nothing written.
  std::vector<std::string> bytes;
  for (const char* index : kIndexes) bytes.push_back(pc_.read(std::string("CAT/") + index));
  start(pc_);
  EXPECT_EQ(index_inodes(pc_), built);
  for (size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(pc_.read(std::string("CAT/") + kIndexes[i]), bytes[i]) << kIndexes[i];
}

TEST_F(IndexUpkeep, KilledAtAnyStepOfAMergeTheNextStartHasEveryEntryInEveryIndex) {
  const MergeStep steps[] = {MergeStep::kMarkerWritten,       MergeStep::kAppended,
                             MergeStep::kIndexesUpdated,      MergeStep::kPendingTableDeleted,
                             MergeStep::kPendingMemoDeleted,  MergeStep::kMarkerRemoved};
  int round = 0;
  for (MergeStep step : steps) {
    SCOPED_TRACE(int(step));
    const std::string prefix = "Round" + std::to_string(++round);
    pc_.write_catalogue("CAT/MORERECS", entries(prefix, 12));
    pc_.close_all();
    ASSERT_TRUE(shell_test::run_killed_after(pc_, step));
    pc_.close_all();
    ASSERT_EQ(pc_.run_program().ending, Ending::kInputExhausted);
    EXPECT_TRUE(name_found(prefix + " 1"));
    EXPECT_TRUE(name_found(prefix + " 12"));
    pc_.close_all();
    expect_indexes_match(pc_);
  }
}

// Runs a Python program with Debian's interpreter (where its dbf package lives); "" when it
// ran, else what it printed.
std::string python(const ShellPc& pc, const std::string& program) {
  const std::filesystem::path script = pc.dir() / "change.py", out = pc.dir() / "change.txt";
  std::ofstream(script) << program;
  const int rc = std::system(("/usr/bin/python3 " + script.string() + " > " + out.string() + " 2>&1").c_str());
  if (rc == 0) return "";
  return pc.read("change.txt") + " (exit " + std::to_string(rc) + ")";
}

TEST_F(IndexUpkeep, ChangesMadeByAnotherProgramHaveTheIndexesRebuiltAtTheNextStart) {
  const std::string dbf_path = pc_.host("CAT/TRUETYPE.DBF").string();
  struct Case {
    const char* what;
    std::function<std::string(ShellPc&)> change;  // "" when done, else why it could not be
    std::vector<std::string> found;
    std::vector<std::string> gone;
  } const cases[] = {
      {"a record appended by python dbf",
       [&](ShellPc& pc) {
         return python(pc, "import dbf\n"
                           "t = dbf.Table('" + dbf_path + "')\n"
                           "t.open(dbf.READ_WRITE)\n"
                           "t.append({'name': 'Appended elsewhere', 'vendor': 'Outside', 'type': 'Script'})\n"
                           "t.close()\n");
       },
       {"Appended elsewhere"},
       {}},
      {"a name in the middle changed in place",
       [](ShellPc& pc) {
         std::string dbf = pc.read("CAT/TRUETYPE.DBF");
         const size_t header = size_t(uint8_t(dbf[8])) | size_t(uint8_t(dbf[9])) << 8;
         const size_t length = size_t(uint8_t(dbf[10])) | size_t(uint8_t(dbf[11])) << 8;
         const std::string renamed = "Renamed in the middle";
         dbf.replace(header + 29 * length + 1, renamed.size(), renamed);
         std::ofstream(pc.host("CAT/TRUETYPE.DBF"), std::ios::binary | std::ios::trunc) << dbf;
         return std::string();
       },
       {"Renamed in the middle"},
       {"Font 30"}},
      {"the last record taken out",
       [](ShellPc& pc) {
         std::string dbf = pc.read("CAT/TRUETYPE.DBF");
         const size_t header = size_t(uint8_t(dbf[8])) | size_t(uint8_t(dbf[9])) << 8;
         const size_t length = size_t(uint8_t(dbf[10])) | size_t(uint8_t(dbf[11])) << 8;
         uint32_t count = uint32_t(uint8_t(dbf[4])) | uint32_t(uint8_t(dbf[5])) << 8;
         --count;
         dbf[4] = char(count & 0xFF);
         dbf[5] = char(count >> 8);
         dbf.resize(header + count * length);
         dbf += '\x1A';
         std::ofstream(pc.host("CAT/TRUETYPE.DBF"), std::ios::binary | std::ios::trunc) << dbf;
         return std::string();
       },
       {},
       {}},
      {"another catalogue's name index, with the same first and last names",
       [](ShellPc& pc) {
         // The same first and last names in key order ("Font 1" and "Font 9", records 1 and
         // 9), other names between: only a look at the whole tells.
         std::vector<Entry> other = entries("Font", 60);
         for (size_t i = 0; i < other.size(); ++i)
           if (i != 0 && i != 8) other[i].name = "Font 5 elsewhere " + std::to_string(i);
         std::filesystem::create_directories(pc.host("OTHER"));
         pc.write_catalogue("OTHER/TRUETYPE", other);
         pc.write_types("OTHER/DBTYPES");
         rt::select(201);
         rt::use("C:\\OTHER\\TRUETYPE");
         rt::index_on("uppe(name)", "C:\\OTHER\\NAME");
         rt::close_area();
         std::filesystem::copy_file(pc.host("OTHER/NAME.NTX"), pc.host("CAT/NAME.NTX"),
                                    std::filesystem::copy_options::overwrite_existing);
         return std::string();
       },
       {"Font 2", "Font 31"},  // (record 30 was renamed above)
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string why = c.change(pc_);
    if (!why.empty()) {
      ADD_FAILURE() << "the other program failed: " << why;
      continue;
    }
    pc_.close_all();
    ASSERT_EQ(pc_.run_program().ending, Ending::kInputExhausted);
    for (const std::string& name : c.found) EXPECT_TRUE(name_found(name)) << name;
    for (const std::string& name : c.gone) EXPECT_FALSE(name_found(name)) << name;
    pc_.close_all();
    expect_indexes_match(pc_);
  }
}

}  // namespace
