// The DOS errors a diskette drive gives: an empty drive, an unformatted disk, a write-protected
// one, a full disk and a full root directory.
#include "fat_fixture.h"

namespace {

// Every kind of call on a drive, each giving its DOS code.
struct Calls {
  int stat, list, open_read, create, mkdir, remove, rename, attributes, free;
};

Calls call_everything(pc::Dos& dos) {
  Calls c{};
  uint8_t a;
  c.stat = dos.get_attributes("A:\\KEEP.TXT", a);
  pc::FindState st;
  pc::FindEntry e;
  c.list = dos.find_first("A:*.*", 0, st, e);
  int h = -1;
  c.open_read = dos.open("A:\\KEEP.TXT", pc::OpenMode::kRead, h);
  if (c.open_read == kOk) dos.close(h);
  c.create = dos.create("A:\\NEW.TXT", 0, h);
  if (c.create == kOk) dos.close(h);
  c.mkdir = dos.make_directory("A:\\NEWDIR");
  c.remove = dos.remove("A:\\KEEP.TXT");
  c.rename = dos.rename("A:\\KEEP.TXT", "A:\\OTHER.TXT");
  c.attributes = dos.set_attributes("A:\\KEEP.TXT", pc::attr::kReadOnly);
  pc::DiskFree info;
  c.free = dos.disk_free(1, info);
  return c;
}

void expect_all(const Calls& c, int code, const char* what) {
  for (int got : {c.stat, c.list, c.open_read, c.create, c.mkdir, c.remove, c.rename, c.attributes, c.free})
    EXPECT_EQ(got, code) << what;
}

}  // namespace

TEST_F(FatTest, AnEmptyDriveIsNotReadyAndAnUnformattedDiskIsAGeneralFailure) {
  auto& dos = boot();
  // No disk was ever inserted: the folder does not even exist yet.
  EXPECT_FALSE(fs::exists(root_ / "A"));
  expect_all(call_everything(dos), pc::err::kNotReady, "empty drive");
  EXPECT_EQ(dos.volume(0)->label(), "");
  EXPECT_EQ(dos.change_directory("A:\\"), pc::err::kPathNotFound);

  // A new disk is unformatted: its boot sector makes no sense.
  ASSERT_EQ(pc::insert_new_diskette(0), kOk);
  expect_all(call_everything(dos), pc::err::kGeneralFailure, "unformatted disk");
  EXPECT_EQ(fs::file_size(image_a()), 1474560u);
  EXPECT_EQ(slurp(image_a()), std::string(1474560, '\0')) << "nothing was written to it";
  // So is a zero-length file a user put into the folder under the next number.
  std::ofstream(root_ / "A" / "0002.IMG").close();
  expect_all(call_everything(dos), pc::err::kGeneralFailure, "empty image file");
  // Drive B: keeps its own disks.
  pc::DiskFree info;
  EXPECT_EQ(dos.disk_free(2, info), pc::err::kNotReady);
}

TEST_F(FatTest, AWriteProtectedDiskReadsButRefusesEveryChange) {
  auto& dos = boot_formatted("PROTECTED");
  ASSERT_EQ(put(dos, "A:\\KEEP.TXT", "keep"), kOk);
  ASSERT_EQ(dos.make_directory("A:\\DIR"), kOk);
  int h = -1;
  ASSERT_EQ(dos.open("A:\\KEEP.TXT", pc::OpenMode::kReadWrite, h), kOk);
  fs::permissions(image_a(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const std::string before = slurp(image_a());

  size_t n = 9;
  EXPECT_EQ(dos.write(h, "x", 1, n), pc::err::kWriteProtected) << "a handle opened before";
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(dos.set_file_time(h, pc::pack_date_time(1994, 6, 30, 0, 0, 0)), pc::err::kWriteProtected);
  dos.close(h);

  const Calls c = call_everything(dos);
  EXPECT_EQ(c.stat, kOk);
  EXPECT_EQ(c.list, kOk);
  EXPECT_EQ(c.open_read, kOk);
  EXPECT_EQ(c.free, kOk);
  for (int got : {c.create, c.mkdir, c.remove, c.rename, c.attributes}) EXPECT_EQ(got, pc::err::kWriteProtected);
  EXPECT_EQ(dos.remove_directory("A:\\DIR"), pc::err::kWriteProtected);
  // Opening for writing succeeds, as on a protected diskette; the write fails.
  ASSERT_EQ(dos.open("A:\\KEEP.TXT", pc::OpenMode::kWrite, h), kOk);
  EXPECT_EQ(dos.write(h, "", 0, n), pc::err::kWriteProtected);
  dos.close(h);
  std::string data;
  ASSERT_EQ(get(dos, "A:\\KEEP.TXT", data), kOk);
  EXPECT_EQ(data, "keep");
  EXPECT_TRUE(slurp(image_a()) == before) << "the image is untouched";
  pc::fat::FormatResult result;
  EXPECT_EQ(pc::format_diskette(0, {}, result), pc::err::kWriteProtected);
}

TEST_F(FatTest, AFullDiskTakesWhatFitsAndStaysSound) {
  auto& dos = boot_formatted();
  ASSERT_EQ(put(dos, "A:\\SMALL.TXT", "small"), kOk);
  const std::string big = pattern(1457664, 5);
  int h = -1;
  ASSERT_EQ(dos.create("A:\\BIG.BIN", 0, h), kOk);
  size_t n = 0;
  ASSERT_EQ(dos.write(h, big.data(), big.size(), n), kOk);
  EXPECT_EQ(n, 1457664u - 512) << "short by the cluster SMALL.TXT holds";
  size_t more = 9;
  ASSERT_EQ(dos.write(h, "x", 1, more), kOk);
  EXPECT_EQ(more, 0u);
  ASSERT_EQ(dos.close(h), kOk);
  pc::DiskFree info;
  ASSERT_EQ(dos.disk_free(1, info), kOk);
  EXPECT_EQ(info.free_clusters, 0u);
  // A new file gets its entry but no byte; a directory needs a cluster and is refused.
  ASSERT_EQ(dos.create("A:\\EMPTY.TXT", 0, h), kOk);
  ASSERT_EQ(dos.write(h, "abc", 3, n), kOk);
  EXPECT_EQ(n, 0u);
  int64_t pos;
  ASSERT_EQ(dos.seek(h, 5000, pc::Seek::kSet, pos), kOk);
  ASSERT_EQ(dos.write(h, "abc", 3, n), kOk);
  EXPECT_EQ(n, 0u) << "no room for the gap either";
  ASSERT_EQ(dos.close(h), kOk);
  pc::FindState st;
  pc::FindEntry found;
  ASSERT_EQ(dos.find_first("A:\\EMPTY.TXT", 0, st, found), kOk);
  EXPECT_EQ(found.size, 0u);
  EXPECT_EQ(dos.make_directory("A:\\NOROOM"), pc::err::kAccessDenied);
  EXPECT_TRUE(fsck_clean(image_a()));
  EXPECT_TRUE(mcopy_out(image_a(), "BIG.BIN") == big.substr(0, 1457664 - 512));
  // Deleting makes room again.
  ASSERT_EQ(dos.remove("A:\\BIG.BIN"), kOk);
  ASSERT_EQ(dos.disk_free(1, info), kOk);
  EXPECT_EQ(info.free_clusters, 2847u - 1);
  EXPECT_TRUE(fsck_clean(image_a()));
}

TEST_F(FatTest, TheRootDirectoryHoldsItsEntriesAndNoMore) {
  auto& dos = boot_formatted("LABEL");  // the label takes one of the 224 entries
  for (int i = 0; i < 223; ++i) ASSERT_EQ(put(dos, "A:\\F" + std::to_string(i), ""), kOk) << i;
  int h = -1;
  EXPECT_EQ(dos.create("A:\\ONEMORE", 0, h), pc::err::kAccessDenied);
  EXPECT_EQ(dos.make_directory("A:\\ONEMORE"), pc::err::kAccessDenied);
  pc::DiskFree info;
  ASSERT_EQ(dos.disk_free(1, info), kOk);
  EXPECT_EQ(info.free_clusters, 2847u) << "a refused directory leaves no cluster taken";
  // A deleted entry is used again.
  ASSERT_EQ(dos.remove("A:\\F17"), kOk);
  ASSERT_EQ(put(dos, "A:\\ONEMORE", "1"), kOk);
  EXPECT_EQ(names(dos, "A:*").size(), 223u);
  EXPECT_TRUE(fsck_clean(image_a()));
}
