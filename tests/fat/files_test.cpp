// Files and directories on a diskette through the DOS services, checked against mtools and
// fsck.fat, and images written by mtools read back here.
#include "fat_fixture.h"

TEST_F(FatTest, FilesOfEverySizeReadBackHereAndInMtools) {
  // Each file's content comes from pattern() seeded by its index, so the read-back loop below can
  // regenerate the expected bytes without keeping copies.
  auto& dos = boot_formatted();
  // Sizes around the sector (and cluster) boundaries, and one spanning many clusters.
  const size_t sizes[] = {0, 1, 511, 512, 513, 1024, 7000, 65536, 300001};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const std::string name = "A:\\F" + std::to_string(i) + ".BIN";
    ASSERT_EQ(put(dos, name, pattern(sizes[i], unsigned(i))), kOk) << sizes[i];
  }
  // Names are read back as "A:" plus the name, with no backslash, so they resolve against drive
  // A:'s current directory, which is still the root here.
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const std::string name = "F" + std::to_string(i) + ".BIN";
    std::string back;
    ASSERT_EQ(get(dos, "A:" + name, back), kOk);
    EXPECT_TRUE(back == pattern(sizes[i], unsigned(i))) << sizes[i];
    int rc = -1;
    // The rc check makes a failed mcopy count as a failure even if its output happened to match.
    EXPECT_TRUE(mcopy_out(image_a(), name, &rc) == back) << "mtools reads " << name;
    EXPECT_EQ(rc, 0);
  }
  uint64_t used = 0;
  // Each file occupies whole 512-byte clusters, so its size is rounded up: 0 takes nothing, 1 and
  // 511 take 512, 513 takes 1024, and 300001 takes 586 clusters, or 300032 bytes.
  for (size_t s : sizes) used += (s + 511) / 512 * 512;
  pc::DiskFree info;
  ASSERT_EQ(dos.disk_free(1, info), kOk);
  // 1457664 bytes is the free space of a freshly formatted disk, 2847 clusters of 512 bytes.
  EXPECT_EQ(info.free_bytes(), 1457664u - used);
  EXPECT_TRUE(fsck_clean(image_a()));
}

TEST_F(FatTest, SeekOverwriteExtendAndTruncate) {
  auto& dos = boot_formatted();
  int h = -1;
  ASSERT_EQ(dos.create("A:DATA.BIN", 0, h), kOk);
  size_t n = 0;
  const std::string first = pattern(1500, 1);
  ASSERT_EQ(dos.write(h, first.data(), first.size(), n), kOk);
  int64_t pos = -1;
  // Overwrite across a sector boundary.
  ASSERT_EQ(dos.seek(h, 500, pc::Seek::kSet, pos), kOk);
  // The 20 bytes at offsets 500 to 519 straddle the first sector boundary at 512.
  ASSERT_EQ(dos.write(h, "XXXXXXXXXXXXXXXXXXXX", 20, n), kOk);
  // Write after a gap beyond the end: the gap reads as zeros.
  ASSERT_EQ(dos.seek(h, 1000, pc::Seek::kEnd, pos), kOk);
  // A seek from the end counts from the current size: 1500 plus 1000 gives 2500, and the write
  // there makes the file 2503 bytes long.
  EXPECT_EQ(pos, 2500);
  ASSERT_EQ(dos.write(h, "END", 3, n), kOk);
  std::string expect = first;
  expect.replace(500, 20, std::string(20, 'X'));
  expect += std::string(1000, '\0') + "END";
  ASSERT_EQ(dos.seek(h, 0, pc::Seek::kSet, pos), kOk);
  // The buffer is larger than the file, so the read stops at the end and n comes back as 2503; the
  // resize drops the unused '?' bytes.
  std::string back(4000, '?');
  ASSERT_EQ(dos.read(h, back.data(), back.size(), n), kOk);
  back.resize(n);
  EXPECT_TRUE(back == expect);
  // A position before the start of the file is refused rather than clamped to zero.
  EXPECT_EQ(dos.seek(h, -1, pc::Seek::kSet, pos), pc::err::kInvalidFunction);
  // A write of no bytes cuts the file at the position, freeing its clusters.
  ASSERT_EQ(dos.seek(h, 600, pc::Seek::kSet, pos), kOk);
  ASSERT_EQ(dos.write(h, "", 0, n), kOk);
  ASSERT_EQ(dos.close(h), kOk);
  ASSERT_EQ(get(dos, "A:DATA.BIN", back), kOk);
  EXPECT_TRUE(back == expect.substr(0, 600));
  pc::DiskFree info;
  ASSERT_EQ(dos.disk_free(1, info), kOk);
  // The 600 bytes left need two clusters (600 rounded up to 1024), and all clusters past them are
  // free again.
  EXPECT_EQ(info.free_clusters, 2847u - 2);
  EXPECT_TRUE(fsck_clean(image_a()));
  EXPECT_TRUE(mcopy_out(image_a(), "DATA.BIN") == back);
  // Creating over it empties it; a write of no bytes beyond the end extends it with zeros.
  ASSERT_EQ(dos.create("A:DATA.BIN", 0, h), kOk);
  // After the create the file is empty, so this position lies 3000 bytes past its end.
  ASSERT_EQ(dos.seek(h, 3000, pc::Seek::kSet, pos), kOk);
  ASSERT_EQ(dos.write(h, "", 0, n), kOk);
  ASSERT_EQ(dos.close(h), kOk);
  ASSERT_EQ(get(dos, "A:DATA.BIN", back), kOk);
  EXPECT_TRUE(back == std::string(3000, '\0'));
  EXPECT_TRUE(fsck_clean(image_a()));
}

TEST_F(FatTest, DirectoriesListingsWildcardsAndAttributes) {
  auto& dos = boot_formatted("LISTING");
  ASSERT_EQ(dos.make_directory("A:\\FONTS"), kOk);
  // Making a directory whose name already exists is refused as access denied; a missing parent, on
  // the next line, gives path not found instead.
  EXPECT_EQ(dos.make_directory("A:\\FONTS"), pc::err::kAccessDenied);
  EXPECT_EQ(dos.make_directory("A:\\NONE\\SUB"), pc::err::kPathNotFound);
  ASSERT_EQ(dos.make_directory("A:\\FONTS\\DEEP"), kOk);
  ASSERT_EQ(put(dos, "A:\\ARIAL.ZIP", "zip"), kOk);
  // The lowercase name is stored and listed in uppercase, as DISK.007.
  ASSERT_EQ(put(dos, "a:\\disk.007", ""), kOk);
  ASSERT_EQ(put(dos, "A:\\README", "r"), kOk);
  ASSERT_EQ(put(dos, "A:\\HIDDEN.SYS", "h"), kOk);
  ASSERT_EQ(dos.set_attributes("A:\\HIDDEN.SYS", pc::attr::kHidden | pc::attr::kSystem), kOk);
  // Enough files in a subdirectory to need a second and third cluster for its entries.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(put(dos, "A:\\FONTS\\DEEP\\T" + std::to_string(i) + ".TTF", "x"), kOk);

  using V = std::vector<std::string>;
  // With attribute 0 the search leaves out directories and hidden or system files, and the volume
  // label LISTING never appears. The expected lists are in name order, not creation order, since
  // FONTS was made first.
  EXPECT_EQ(names(dos, "A:*.*"), (V{"ARIAL.ZIP", "DISK.007", "README"}));
  EXPECT_EQ(names(dos, "A:*.*", pc::attr::kDirectory | pc::attr::kHidden | pc::attr::kSystem),
            (V{"ARIAL.ZIP", "DISK.007", "FONTS", "HIDDEN.SYS", "README"}));
  // A pattern with no dot matches only names with an empty extension, so README is the only match.
  EXPECT_EQ(names(dos, "A:*"), (V{"README"}));
  EXPECT_EQ(names(dos, "A:DISK.*"), (V{"DISK.007"}));
  EXPECT_EQ(names(dos, "A:?????.ZIP"), (V{"ARIAL.ZIP"}));
  EXPECT_EQ(names(dos, "A:\\FONTS\\*.*", pc::attr::kDirectory), (V{".", "..", "DEEP"}));
  // A trailing ? also matches no character, so T3?.TTF finds T3 as well as T30 to T39, 11 names.
  EXPECT_EQ(names(dos, "A:\\FONTS\\DEEP\\T3?.TTF").size(), 11u) << "T3 and T30 to T39";
  EXPECT_EQ(names(dos, "A:\\FONTS\\DEEP\\*.TTF").size(), 40u);
  // names() returns an empty list on any error; the two find_first calls below tell a missing
  // directory (path not found) from a directory with no match (no more files).
  EXPECT_EQ(names(dos, "A:\\NONE\\*.*"), V{});
  pc::FindState st;
  pc::FindEntry e;
  EXPECT_EQ(dos.find_first("A:\\NONE\\*.*", 0, st, e), pc::err::kPathNotFound);
  EXPECT_EQ(dos.find_first("A:*.XYZ", 0, st, e), pc::err::kNoMoreFiles);

  uint8_t attributes = 0;
  ASSERT_EQ(dos.get_attributes("A:\\FONTS", attributes), kOk);
  EXPECT_EQ(attributes, pc::attr::kDirectory);
  ASSERT_EQ(dos.get_attributes("A:\\HIDDEN.SYS", attributes), kOk);
  EXPECT_EQ(attributes, pc::attr::kHidden | pc::attr::kSystem);

  // Current directory and relative names on the drive.
  ASSERT_EQ(dos.change_directory("A:\\FONTS\\DEEP"), kOk);
  std::string data;
  // The relative name resolves against the current directory that was just set, FONTS\DEEP.
  ASSERT_EQ(get(dos, "A:T7.TTF", data), kOk);
  EXPECT_EQ(data, "x");
  // Changing into a plain file fails as path not found, just as a missing path would.
  EXPECT_EQ(dos.change_directory("A:\\README"), pc::err::kPathNotFound);
  ASSERT_EQ(dos.change_directory("A:\\"), kOk);

  // Removing: not while the directory holds files; then it goes with its clusters.
  EXPECT_EQ(dos.remove_directory("A:\\FONTS\\DEEP"), pc::err::kAccessDenied);
  EXPECT_EQ(dos.remove_directory("A:\\README"), pc::err::kPathNotFound);
  // remove() refuses to delete a directory, and remove_directory() on the line before fails on a
  // plain file.
  EXPECT_EQ(dos.remove("A:\\FONTS"), pc::err::kAccessDenied);
  EXPECT_TRUE(fsck_clean(image_a()));
  // mdir lists recursively with full paths, which confirms that the nested entries written here,
  // including those in later clusters, are readable by mtools.
  const std::string listing = mtools("mdir -/ -b -i '" + image_a() + "' ::");
  EXPECT_NE(listing.find("::/FONTS/DEEP/T39.TTF"), std::string::npos) << listing;
  EXPECT_NE(listing.find("::/DISK.007"), std::string::npos) << listing;

  for (int i = 0; i < 40; ++i) ASSERT_EQ(dos.remove("A:\\FONTS\\DEEP\\T" + std::to_string(i) + ".TTF"), kOk);
  EXPECT_EQ(dos.remove("A:\\FONTS\\DEEP\\T1.TTF"), pc::err::kFileNotFound);
  ASSERT_EQ(dos.remove_directory("A:\\FONTS\\DEEP"), kOk);
  ASSERT_EQ(dos.remove_directory("A:\\FONTS"), kOk);
  // HIDDEN.SYS is still on the disk but is left out, because only the directory attribute is
  // requested.
  EXPECT_EQ(names(dos, "A:*.*", pc::attr::kDirectory), (V{"ARIAL.ZIP", "DISK.007", "README"}));
  pc::DiskFree info;
  ASSERT_EQ(dos.disk_free(1, info), kOk);
  // DISK.007 is empty and so holds no cluster.
  EXPECT_EQ(info.free_clusters, 2847u - 3) << "ARIAL.ZIP, README and HIDDEN.SYS hold a cluster each";
  EXPECT_TRUE(fsck_clean(image_a()));
}

TEST_F(FatTest, RenameDateTimeAndReadOnly) {
  auto& dos = boot_formatted();
  ASSERT_EQ(put(dos, "A:\\OLD.TXT", "text"), kOk);
  ASSERT_EQ(put(dos, "A:\\OTHER.TXT", "other"), kOk);
  ASSERT_EQ(dos.make_directory("A:\\SUB"), kOk);
  ASSERT_EQ(dos.make_directory("A:\\SUB2"), kOk);
  // A rename onto an existing name is refused and leaves both files as they are.
  EXPECT_EQ(dos.rename("A:\\OLD.TXT", "A:\\OTHER.TXT"), pc::err::kAccessDenied);
  EXPECT_EQ(dos.rename("A:\\MISSING", "A:\\X"), pc::err::kFileNotFound);
  ASSERT_EQ(dos.rename("A:\\OLD.TXT", "A:\\NEW.TXT"), kOk);
  // A file may move to another directory during a rename, but the directory rename on the next
  // line is refused.
  ASSERT_EQ(dos.rename("A:\\NEW.TXT", "A:\\SUB\\MOVED.TXT"), kOk);
  EXPECT_EQ(dos.rename("A:\\SUB2", "A:\\SUB\\SUB2"), pc::err::kAccessDenied) << "directories are not moved";
  ASSERT_EQ(dos.rename("A:\\SUB2", "A:\\LATER"), kOk);
  std::string data;
  ASSERT_EQ(get(dos, "A:\\SUB\\MOVED.TXT", data), kOk);
  EXPECT_EQ(data, "text");

  // The date and time FD sets: 06-30-94 00:00:00.
  int h = -1;
  ASSERT_EQ(dos.open("A:\\SUB\\MOVED.TXT", pc::OpenMode::kRead, h), kOk);
  const pc::DosDateTime stamp = pc::pack_date_time(1994, 6, 30, 0, 0, 0);
  ASSERT_EQ(dos.set_file_time(h, stamp), kOk);
  ASSERT_EQ(dos.close(h), kOk);
  pc::FindState st;
  pc::FindEntry e;
  ASSERT_EQ(dos.find_first("A:\\SUB\\MOVED.TXT", 0, st, e), kOk);
  EXPECT_EQ(e.stamp.date, stamp.date);
  EXPECT_EQ(e.stamp.time, stamp.time);
  EXPECT_EQ(e.size, 4u);
  const std::string listing = mtools("mdir -i '" + image_a() + "' ::SUB");
  // The stamp set here is read back by mtools as well as by find_first.
  EXPECT_NE(listing.find("1994-06-30"), std::string::npos) << listing;
  // A write keeps the time a handle set; a later write through another handle stamps now.
  ASSERT_EQ(dos.open("A:\\OTHER.TXT", pc::OpenMode::kReadWrite, h), kOk);
  ASSERT_EQ(dos.set_file_time(h, stamp), kOk);
  size_t n = 0;
  ASSERT_EQ(dos.write(h, "O", 1, n), kOk);
  pc::DosDateTime got;
  // Because the handle set a time, the later write through it does not restamp the file, so the
  // date stays the one that was set.
  ASSERT_EQ(dos.get_file_time(h, got), kOk);
  EXPECT_EQ(got.date, stamp.date);
  ASSERT_EQ(dos.close(h), kOk);

  ASSERT_EQ(dos.set_attributes("A:\\OTHER.TXT", pc::attr::kReadOnly), kOk);
  // While the file is read-only, opening it for writing, creating over it, deleting it and giving
  // it the directory attribute are all refused. create_new reports that the file exists, and
  // clearing the attribute makes remove succeed.
  EXPECT_EQ(dos.open("A:\\OTHER.TXT", pc::OpenMode::kWrite, h), pc::err::kAccessDenied);
  EXPECT_EQ(dos.create("A:\\OTHER.TXT", 0, h), pc::err::kAccessDenied);
  EXPECT_EQ(dos.remove("A:\\OTHER.TXT"), pc::err::kAccessDenied);
  EXPECT_EQ(dos.create_new("A:\\OTHER.TXT", 0, h), pc::err::kFileExists);
  EXPECT_EQ(dos.set_attributes("A:\\OTHER.TXT", pc::attr::kDirectory), pc::err::kAccessDenied);
  ASSERT_EQ(dos.set_attributes("A:\\OTHER.TXT", 0), kOk);
  EXPECT_EQ(dos.remove("A:\\OTHER.TXT"), kOk);
  EXPECT_TRUE(fsck_clean(image_a()));
}

TEST_F(FatTest, FragmentedChainsAndTwoHandlesOnOneFile) {
  auto& dos = boot_formatted();
  // Interleave two growing files so that their chains alternate clusters.
  int a = -1, b = -1;
  ASSERT_EQ(dos.create("A:\\A.BIN", 0, a), kOk);
  ASSERT_EQ(dos.create("A:\\B.BIN", 0, b), kOk);
  std::string da, db;
  // A.BIN grows by exactly one 512-byte cluster per round, while B.BIN's 700-byte writes take one
  // or two clusters each time, so the two chains interleave.
  for (int i = 0; i < 30; ++i) {
    const std::string pa = pattern(512, unsigned(i)), pb = pattern(700, unsigned(100 + i));
    size_t n = 0;
    ASSERT_EQ(dos.write(a, pa.data(), pa.size(), n), kOk);
    ASSERT_EQ(dos.write(b, pb.data(), pb.size(), n), kOk);
    da += pa, db += pb;
  }
  ASSERT_EQ(dos.close(a), kOk);
  ASSERT_EQ(dos.close(b), kOk);
  // Free A's clusters, then a large file fills the holes and continues past B.
  ASSERT_EQ(dos.remove("A:\\A.BIN"), kOk);
  // 60000 bytes need 118 clusters. The 30 freed by A.BIN cover only part of that, so C.BIN's chain
  // has to hop between holes and then continue beyond them.
  const std::string big = pattern(60000, 7);
  ASSERT_EQ(put(dos, "A:\\C.BIN", big), kOk);
  std::string back;
  ASSERT_EQ(get(dos, "A:\\B.BIN", back), kOk);
  EXPECT_TRUE(back == db);
  ASSERT_EQ(get(dos, "A:\\C.BIN", back), kOk);
  EXPECT_TRUE(back == big);
  EXPECT_TRUE(mcopy_out(image_a(), "C.BIN") == big);
  EXPECT_TRUE(fsck_clean(image_a()));

  // Two handles on one file see each other's writes.
  int r = -1, w = -1;
  ASSERT_EQ(dos.open("A:\\B.BIN", pc::OpenMode::kRead, r), kOk);
  // Both handles are opened on the same file, and the end position that r seeks from includes the
  // 4 bytes just written through w, so the size is shared between handles.
  ASSERT_EQ(dos.open("A:\\B.BIN", pc::OpenMode::kWrite, w), kOk);
  int64_t pos;
  ASSERT_EQ(dos.seek(w, 0, pc::Seek::kEnd, pos), kOk);
  size_t n = 0;
  ASSERT_EQ(dos.write(w, "TAIL", 4, n), kOk);
  ASSERT_EQ(dos.seek(r, -4, pc::Seek::kEnd, pos), kOk);
  char tail[8];
  // An 8-byte request four bytes before the end returns only n = 4.
  ASSERT_EQ(dos.read(r, tail, sizeof tail, n), kOk);
  EXPECT_EQ(std::string(tail, n), "TAIL");
  char c;
  EXPECT_EQ(dos.read(w, &c, 1, n), pc::err::kAccessDenied) << "opened for writing only";
  EXPECT_EQ(dos.write(r, "x", 1, n), pc::err::kAccessDenied) << "opened for reading only";
  ASSERT_EQ(dos.close(r), kOk);
  ASSERT_EQ(dos.close(w), kOk);
  EXPECT_TRUE(fsck_clean(image_a()));
}

TEST_F(FatTest, ImagesWrittenByMtoolsAndMkfsReadHere) {
  // A disk the independent tools made and filled: every file and directory reads here.
  const fs::path img = root_ / "A" / "0001.IMG";
  fs::create_directories(img.parent_path());
  std::string out;
  // mkfs.fat -C creates a 1440 KiB image, -n sets the label and -i sets the serial in hex, which
  // is checked below.
  ASSERT_EQ(run("mkfs.fat -C -n OUTSIDE -i 0badcafe '" + img.string() + "' 1440 >/dev/null", out), 0) << out;
  const std::string text = pattern(20000, 3);
  std::ofstream((root_ / "in.bin"), std::ios::binary) << text;
  ASSERT_EQ(run("mmd -i '" + img.string() + "' ::DOCS", out), 0) << out;
  ASSERT_EQ(run("mcopy -i '" + img.string() + "' '" + (root_ / "in.bin").string() + "' ::DOCS/IN.BIN", out), 0)
      << out;
  ASSERT_EQ(run("mcopy -i '" + img.string() + "' '" + (root_ / "in.bin").string() + "' ::SECOND.BIN", out), 0)
      << out;
  auto& dos = boot();
  std::string back;
  ASSERT_EQ(get(dos, "A:\\DOCS\\IN.BIN", back), kOk);
  EXPECT_TRUE(back == text);
  // The listing requests directories, so DOCS appears alongside SECOND.BIN; the label OUTSIDE is
  // not returned as an entry.
  EXPECT_EQ(names(dos, "A:*.*", pc::attr::kDirectory), (std::vector<std::string>{"DOCS", "SECOND.BIN"}));
  EXPECT_EQ(dos.volume(0)->label(), "OUTSIDE");
  uint32_t serial = 0;
  ASSERT_EQ(dos.volume(0)->serial_number(serial), kOk);
  EXPECT_EQ(serial, 0x0BADCAFEu);
  // Changes made here keep the disk sound for the tools.
  ASSERT_EQ(dos.remove("A:\\SECOND.BIN"), kOk);
  ASSERT_EQ(put(dos, "A:\\DOCS\\NEW.TXT", "new"), kOk);
  EXPECT_TRUE(fsck_clean(img.string()));
  EXPECT_EQ(mcopy_out(img.string(), "DOCS/NEW.TXT"), "new");
}
