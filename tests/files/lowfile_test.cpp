// FCREATE, FERROR, FCLOSE, DISKSPACE and ADIR over the small PC's DOS.
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <filesystem>

#include "platform/dos/dos.h"
#include "runtime/errors/errors.h"
#include "runtime/files/file_names.h"
#include "runtime/files/lowfile.h"
#include "tests/screen/pc_fixture.h"

namespace {

using chooser_test::PcFixture;

class LowFileTest : public PcFixture {
 protected:
  // Closes any handles FCREATE left open before the base fixture's teardown runs, so none outlive
  // the test.
  void TearDown() override {
    rt::close_low_files();
    PcFixture::TearDown();
  }
  // Sets a host file's modification time to noon of a local calendar day.
  void set_day(const std::string& relative, int year, int month, int day) {
    // The tm is zero-initialised. tm_year counts from 1900 and tm_mon from 0, so 1996-03-15
    // becomes year 96, month 2.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // Noon keeps the stamp far from midnight, and tm_isdst -1 lets mktime settle daylight saving
    // itself. An hour's shift therefore cannot move the file to another day.
    t.tm_hour = 12;
    t.tm_isdst = -1;
    // utimbuf takes the access time, then the modification time; both get the same instant.
    const utimbuf times{std::mktime(&t), std::mktime(&t)};
    ASSERT_EQ(utime((dir_ / relative).c_str(), &times), 0);
  }
};

TEST_F(LowFileTest, CreateEmptiesTheFileAndCloseReleasesIt) {
  write_file("OLD.TXT", "previous contents");
  // "old.txt" in lower case reaches the existing OLD.TXT, so creating it truncates that file.
  for (const char* name : {"NEW.TXT", "old.txt"}) {
    const int handle = rt::FCREATE(name, 0);
    ASSERT_GE(handle, 0) << name;
    EXPECT_EQ(rt::FERROR(), 0) << name;
    EXPECT_TRUE(rt::FCLOSE(handle)) << name;
    EXPECT_EQ(rt::FERROR(), 0) << name;
  }
  EXPECT_EQ(std::filesystem::file_size(dir_ / "NEW.TXT"), 0u);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "OLD.TXT"), 0u);  // same file whatever the case
}

TEST_F(LowFileTest, FailingCreateGivesMinusOneAndTheDosCode) {
  // The directory test's pattern: create, keep the code, close the handle, delete if created.
  const int handle = rt::FCREATE("NOSUCH\\deleteme.!!!", 0);
  // The folder NOSUCH does not exist, so the create fails, returns -1 and sets path-not-found.
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(rt::FERROR(), pc::err::kPathNotFound);
  // FCLOSE of -1 fails and replaces the path code with invalid handle, so FERROR reports only the
  // latest call.
  EXPECT_FALSE(rt::FCLOSE(handle));
  EXPECT_EQ(rt::FERROR(), pc::err::kInvalidHandle);
  // A later success clears the code.
  const int ok = rt::FCREATE("deleteme.!!!", 0);
  ASSERT_GE(ok, 0);
  EXPECT_EQ(rt::FERROR(), 0);
  EXPECT_TRUE(rt::FCLOSE(ok));
  // The second close fails because the first removed the handle from FCREATE's set.
  EXPECT_FALSE(rt::FCLOSE(ok)) << "closing twice";
}

TEST_F(LowFileTest, CloseRefusesHandlesItDidNotCreate) {
  write_file("TABLE.DBF", "abc");
  int handle = -1;
  // This handle comes straight from DOS, not from FCREATE, so FCLOSE must leave it open.
  ASSERT_EQ(pc::the().dos().open("TABLE.DBF", pc::OpenMode::kRead, handle), 0);
  EXPECT_FALSE(rt::FCLOSE(handle));
  EXPECT_EQ(rt::FERROR(), pc::err::kInvalidHandle);
  char buffer[3];
  size_t done = 0;
  EXPECT_EQ(pc::the().dos().read(handle, buffer, 3, done), 0) << "the other owner's handle stays open";
  EXPECT_EQ(done, 3u);
  pc::the().dos().close(handle);
}

TEST_F(LowFileTest, EndingTheProgramClosesWhatCreateLeftOpen) {
  rt::reset_errors();
  // FCREATE is called here without a mode. LEFT.TXT is never closed by the test, so only
  // close_everything can release it.
  const int kept = rt::FCREATE("KEPT.TXT");
  const int left = rt::FCREATE("LEFT.TXT");
  ASSERT_GE(kept, 0);
  ASSERT_GE(left, 0);
  ASSERT_TRUE(rt::FCLOSE(kept));
  // close_everything(0) returns 0 and closes LEFT.TXT. Afterwards both DOS and FCLOSE treat that
  // handle as gone.
  EXPECT_EQ(rt::close_everything(0), 0);
  EXPECT_EQ(pc::the().dos().close(left), pc::err::kInvalidHandle) << "already closed";
  EXPECT_FALSE(rt::FCLOSE(left));
}

TEST_F(LowFileTest, DiskspaceOfTheCurrentDriveAndOfAMissingOne) {
  // Drive 0 means the current drive and 3 means C:, so both must report the same free space.
  const double current = rt::DISKSPACE(0);
  EXPECT_GT(current, 0);
  EXPECT_EQ(rt::DISKSPACE(3), current) << "C: is the current drive";
  // DISKSPACE numbers drives from 1 while drive_exists takes 0 for A:, hence missing - 1. Walking
  // down from 26 stops at the highest unmapped letter; if Z: is free, the loop ends at once with
  // 26.
  int missing = 26;
  while (missing > 0 && pc::the().dos().drive_exists(missing - 1)) --missing;
  ASSERT_GT(missing, 0) << "every drive letter is mapped";
  EXPECT_EQ(rt::DISKSPACE(missing), 0);
}

TEST_F(LowFileTest, AdirCountsOrdinaryFilesAndFillsTheShortestLength) {
  EXPECT_EQ(rt::ADIR("*.*"), 0) << "empty directory";
  write_file("WORK/READ.ME", "12345");
  write_file("WORK/FONT.TTF", std::string(1000, 'x'));
  write_file("WORK/LONGNAME.TXT", "");
  std::filesystem::create_directory(dir_ / "WORK" / "SUBDIR");
  // Each file gets a different day so the dates array can be matched per file.
  set_day("WORK/READ.ME", 1996, 3, 15);
  set_day("WORK/FONT.TTF", 1995, 12, 31);
  set_day("WORK/LONGNAME.TXT", 2001, 1, 2);
  ASSERT_EQ(pc::the().dos().change_directory("WORK"), 0);

  EXPECT_EQ(rt::ADIR("*.*"), 3) << "the subdirectory is no ordinary file";
  EXPECT_EQ(rt::ADIR("*.TXT"), 1);
  // A skeleton with a drive and a path finds READ.ME whatever the current directory is.
  EXPECT_EQ(rt::ADIR("C:\\WORK\\*.ME"), 1);

  ASSERT_EQ(pc::the().dos().change_directory("\\"), 0);
  write_file("ROOT.TXT", "r");
  // With default_dir set, a bare "*.*" in the root searches WORK and finds 3 files. "C:*.*"
  // searches the root and finds only ROOT.TXT.
  rt::table_settings().default_dir = "WORK";
  EXPECT_EQ(rt::ADIR("*.*"), 3) << "the default directory goes in front of a bare skeleton";
  EXPECT_EQ(rt::ADIR("C:*.*"), 1) << "but not in front of one with a drive";
  rt::table_settings().default_dir.clear();
  ASSERT_EQ(pc::the().dos().change_directory("WORK"), 0);

  // The arrays hold 3, 3 and 2 elements. ADIR fills only as many entries as the shortest holds,
  // which is 2 here.
  rt::Value names = rt::Value::array(3), sizes = rt::Value::array(3), dates = rt::Value::array(2);
  EXPECT_EQ(rt::ADIR("*.*", &names, &sizes, &dates), 3);
  struct Expected {
    std::string name;
    double size;
    int32_t day;
  };
  // These are the expected sizes and Julian days for whichever two files DOS lists first.
  const Expected files[] = {{"READ.ME", 5, rt::julian(1996, 3, 15)},
                            {"FONT.TTF", 1000, rt::julian(1995, 12, 31)},
                            {"LONGNAME.TXT", 0, rt::julian(2001, 1, 2)}};
  // Whatever order DOS lists them in, the three arrays agree element by element, and only two
  // elements of each are filled because the shortest array holds two.
  int matched = 0;
  for (size_t i = 0; i < 3; ++i) {
    const rt::Value& name = (*names.arr)[i];
    if (i >= 2) {
      EXPECT_TRUE(name.is_nil()) << "element " << i + 1 << " is beyond the shortest array";
      EXPECT_TRUE((*sizes.arr)[i].is_nil());
      continue;
    }
    ASSERT_TRUE(name.is_char());
    for (const Expected& f : files) {
      if (f.name != name.str) continue;
      ++matched;
      EXPECT_EQ((*sizes.arr)[i].num, f.size) << f.name;
      EXPECT_EQ((*dates.arr)[i].date, f.day) << f.name;
    }
  }
  // With two filled elements and distinct file names, exactly two matches are made. A wrong or
  // duplicated name changes the count.
  EXPECT_EQ(matched, 2);
}

TEST_F(LowFileTest, AdirWithoutAMatchLeavesTheArraysAlone) {
  // Element 1 is preset so that any write by ADIR would show.
  rt::Value names = rt::Value::array(1);
  (*names.arr)[0] = rt::Value::chr("kept");
  EXPECT_EQ(rt::ADIR("*.ZIP", &names), 0);
  EXPECT_EQ((*names.arr)[0].str, "kept");
  // A missing directory also gives 0 and leaves the array untouched.
  EXPECT_EQ(rt::ADIR("NOWHERE\\*.*", &names), 0);
  EXPECT_EQ((*names.arr)[0].str, "kept");
}

}  // namespace
