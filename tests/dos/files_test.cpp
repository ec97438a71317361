// Files through DOS handles on a host folder drive.
#include "dos_fixture.h"

using pc::err::kOk;

// Every spelling opens the same lower-case host file: other cases, an absolute path, ".." back
// into SUB, a lower drive letter and forward slashes.
TEST_F(DosTest, NamesAreFoundWithoutRegardToCaseAndReportedInUpperCase) {
  put("SUB/morerecs.dbf", "lower");
  put("SUB/Mixed.Txt", "mixed");
  auto& dos = boot();
  for (const char* name : {"MORERECS.DBF", "morerecs.dbf", "MoreRecs.Dbf", "C:\\SUB\\MORERECS.DBF",
                           "..\\sub\\morerecs.dbf", "c:/sub/MORERECS.DBF"}) {
    int h = -1;
    ASSERT_EQ(dos.open(name, pc::OpenMode::kRead, h), kOk) << name;
    char buf[16];
    size_t n = 0;
    EXPECT_EQ(dos.read(h, buf, sizeof buf, n), kOk);
    EXPECT_EQ(std::string(buf, n), "lower") << name;
    EXPECT_EQ(dos.close(h), kOk);
  }
  pc::FindState st;
  pc::FindEntry e;
  // The search reports host names in upper case, with MIXED.TXT expected before MORERECS.DBF.
  ASSERT_EQ(dos.find_first("*.*", 0, st, e), kOk);
  EXPECT_EQ(e.name, "MIXED.TXT");
  ASSERT_EQ(dos.find_next(st, e), kOk);
  EXPECT_EQ(e.name, "MORERECS.DBF");
  // The size 5 is the length of "lower".
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(dos.find_next(st, e), pc::err::kNoMoreFiles);
}

// create matches the existing host file regardless of case and truncates it, keeping its
// lower-case host name rather than adding a second file.
TEST_F(DosTest, CreatingANameThatExistsInAnotherCaseReplacesThatFile) {
  put("SUB/default.mem", "old contents");
  auto& dos = boot();
  int h = -1;
  ASSERT_EQ(dos.create("DEFAULT.MEM", 0, h), kOk);
  size_t n = 0;
  ASSERT_EQ(dos.write(h, "new", 3, n), kOk);
  ASSERT_EQ(dos.close(h), kOk);
  EXPECT_EQ(host_names("SUB"), std::vector<std::string>{"default.mem"});
  EXPECT_EQ(get("SUB/default.mem"), "new");
  // A new file gets the upper-case name DOS gives it.
  ASSERT_EQ(dos.create("fresh.txt", 0, h), kOk);
  ASSERT_EQ(dos.close(h), kOk);
  EXPECT_TRUE(fs::exists(root_ / "SUB/FRESH.TXT"));
  EXPECT_EQ(dos.create_new("Fresh.Txt", 0, h), pc::err::kFileExists);
  EXPECT_EQ(dos.last_error(), pc::err::kFileExists);
}

// After 10 bytes, seeking -4 from the end gives 6, and a read of 8 returns only the 4 remaining
// bytes. A zero-count write at position 3 truncates to "012" without moving the position.
TEST_F(DosTest, HandleReadWriteSeekAndTruncate) {
  auto& dos = boot();
  int h = -1;
  ASSERT_EQ(dos.create("DATA.BIN", 0, h), kOk);
  EXPECT_GE(h, 5) << "handles 0-4 are the standard ones";
  size_t n = 0;
  ASSERT_EQ(dos.write(h, "0123456789", 10, n), kOk);
  EXPECT_EQ(n, 10u);
  int64_t pos = -1;
  ASSERT_EQ(dos.seek(h, -4, pc::Seek::kEnd, pos), kOk);
  EXPECT_EQ(pos, 6);
  char buf[8];
  ASSERT_EQ(dos.read(h, buf, 8, n), kOk);
  EXPECT_EQ(std::string(buf, n), "6789");
  ASSERT_EQ(dos.seek(h, 3, pc::Seek::kSet, pos), kOk);
  ASSERT_EQ(dos.write(h, "", 0, n), kOk);  // count 0 cuts the file here
  ASSERT_EQ(dos.seek(h, 0, pc::Seek::kCur, pos), kOk);
  EXPECT_EQ(pos, 3);
  ASSERT_EQ(dos.close(h), kOk);
  EXPECT_EQ(get("SUB/DATA.BIN"), "012");
  // Once closed, the handle number is invalid for both close and read.
  EXPECT_EQ(dos.close(h), pc::err::kInvalidHandle);
  EXPECT_EQ(dos.read(h, buf, 1, n), pc::err::kInvalidHandle);

  // A file opened for reading refuses writes; one opened for writing refuses reads.
  ASSERT_EQ(dos.open("DATA.BIN", pc::OpenMode::kRead, h), kOk);
  EXPECT_EQ(dos.write(h, "x", 1, n), pc::err::kAccessDenied);
  ASSERT_EQ(dos.close(h), kOk);
  ASSERT_EQ(dos.open("DATA.BIN", pc::OpenMode::kWrite, h), kOk);
  EXPECT_EQ(dos.read(h, buf, 1, n), pc::err::kAccessDenied);
  ASSERT_EQ(dos.close(h), kOk);
  // Opening for writing did not truncate, so the file still holds "012".
  EXPECT_EQ(get("SUB/DATA.BIN"), "012");
}

TEST_F(DosTest, FileTimeRoundTrip) {
  put("SUB/A.TXT", "a");
  auto& dos = boot();
  int h = -1;
  ASSERT_EQ(dos.open("A.TXT", pc::OpenMode::kReadWrite, h), kOk);
  // These stamps include the first DOS date and an even second, since DOS time counts seconds in
  // steps of two.
  const pc::DosDateTime stamps[] = {pc::pack_date_time(1994, 7, 15, 13, 45, 30),
                                    pc::pack_date_time(1980, 1, 1, 0, 0, 0),
                                    pc::pack_date_time(2030, 12, 31, 23, 59, 58)};
  for (const auto& s : stamps) {
    ASSERT_EQ(dos.set_file_time(h, s), kOk);
    pc::DosDateTime back;
    ASSERT_EQ(dos.get_file_time(h, back), kOk);
    EXPECT_EQ(back.date, s.date);
    EXPECT_EQ(back.time, s.time);
  }
  ASSERT_EQ(dos.close(h), kOk);
  pc::FindState st;
  pc::FindEntry e;
  ASSERT_EQ(dos.find_first("A.TXT", 0, st, e), kOk);
  // The directory entry shows the last stamp set through the handle.
  EXPECT_EQ(e.stamp.date, stamps[2].date);
  EXPECT_EQ(e.stamp.time, stamps[2].time);

  // Host times before 1980 show as the first day DOS knows.
  fs::last_write_time(root_ / "SUB/A.TXT", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{}));
  ASSERT_EQ(dos.find_first("A.TXT", 0, st, e), kOk);
  EXPECT_EQ(e.stamp.date, pc::pack_date_time(1980, 1, 1, 0, 0, 0).date);
}

// now() must fall between two host readings. tm_isdst of -1 lets mktime decide daylight time, and
// mktime fills tm_wday for the weekday check.
TEST_F(DosTest, TimeOfDayFollowsTheHostClock) {
  auto& dos = boot();
  const time_t before = time(nullptr);
  const pc::TimeOfDay t = dos.now();
  const time_t after = time(nullptr);
  struct tm tm {};
  tm.tm_year = t.year - 1900, tm.tm_mon = t.month - 1, tm.tm_mday = t.day;
  tm.tm_hour = t.hour, tm.tm_min = t.minute, tm.tm_sec = t.second, tm.tm_isdst = -1;
  const time_t shown = mktime(&tm);
  EXPECT_GE(shown, before);
  EXPECT_LE(shown, after);
  EXPECT_EQ(t.weekday, tm.tm_wday);
  EXPECT_LT(t.hundredths, 100);
}
