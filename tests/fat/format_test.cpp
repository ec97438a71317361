// Formatting diskettes and the free space DOS reports for them.
#include "fat_fixture.h"

TEST_F(FatTest, AFreshDiskHasTheFullCapacityAndPassesTheIndependentChecks) {
  auto& dos = boot_formatted("CATALOG 94");
  pc::DiskFree info;
  ASSERT_EQ(dos.disk_free(1, info), kOk);
  EXPECT_EQ(info.bytes_per_sector, 512);
  EXPECT_EQ(info.sectors_per_cluster, 1);
  // 2847 clusters of one 512-byte sector give 2847 × 512 = 1,457,664 free bytes. The
  // 1,474,560-byte image is 2880 sectors, so 33 sectors go to the boot sector, the FATs and the
  // root directory.
  EXPECT_EQ(info.total_clusters, 2847u);
  EXPECT_EQ(info.free_clusters, 2847u);
  EXPECT_EQ(info.free_bytes(), 1457664u);
  EXPECT_EQ(fs::file_size(image_a()), 1474560u);

  EXPECT_EQ(dos.volume(0)->label(), "CATALOG 94");
  uint32_t serial = 0;
  ASSERT_EQ(dos.volume(0)->serial_number(serial), kOk);
  // The serial is checked here as a number and again below in mdir's listing, where it appears as
  // two groups of four hex digits joined by a dash.
  EXPECT_EQ(serial, 0x1234ABCDu);
  // A search with only the volume attribute returns the label as its single entry. A search with
  // 0x37, which lacks the volume bit, finds nothing on the fresh disk.
  EXPECT_EQ(names(dos, "A:*.*", pc::attr::kVolume), std::vector<std::string>{"CATALOG 94"});
  EXPECT_TRUE(names(dos, "A:*.*", 0x37).empty());

  // fsck_clean and mtools read the image with tools outside this DOS. The layout must satisfy them
  // as well as the code that wrote it.
  EXPECT_TRUE(fsck_clean(image_a()));
  int rc = -1;
  const std::string listing = mtools("mdir -i '" + image_a() + "' ::", &rc);
  EXPECT_EQ(rc, 0) << listing;
  EXPECT_NE(listing.find("Volume in drive : is CATALOG 94"), std::string::npos) << listing;
  EXPECT_NE(listing.find("1234-ABCD"), std::string::npos) << listing;
  // mdir groups the digits with spaces, so the free figure is matched in that form.
  EXPECT_NE(listing.find("1 457 664 bytes free"), std::string::npos) << listing;
  // The boot sector is the one the standard lays out for 1.44 MB.
  const std::string boot = slurp(image_a()).substr(0, 512);
  // Offset 21 is the media descriptor byte and offset 24 the little-endian sectors-per-track word
  // of the BIOS parameter block. Bytes 510 and 511 hold the boot signature.
  EXPECT_EQ(uint8_t(boot[21]), 0xF0);
  EXPECT_EQ(pc::fat::get16(reinterpret_cast<const uint8_t*>(boot.data()) + 24), 18);
  EXPECT_EQ(uint8_t(boot[510]), 0x55);
  EXPECT_EQ(uint8_t(boot[511]), 0xAA);
}

TEST_F(FatTest, BadSectorsBecomeBadClustersSoTheDiskFormatsShort) {
  auto& dos = boot({"PC_FLOPPY_BAD=2"});
  // The diskette is inserted twice so that the second disk is in A:. With PC_FLOPPY_BAD=2, only
  // that disk gets a .BAD record, and disk 1 gets none.
  ASSERT_EQ(pc::insert_new_diskette(0), kOk);
  ASSERT_EQ(pc::insert_new_diskette(0), kOk);
  const std::string bad_image = image_a();
  EXPECT_EQ(fs::path(bad_image).filename(), "0002.IMG");
  const auto bad = pc::fat::read_bad_sectors((root_ / "A" / "0002.BAD").string());
  ASSERT_FALSE(bad.empty()) << "the second disk has its side record";
  EXPECT_FALSE(fs::exists(root_ / "A" / "0001.BAD"));

  pc::fat::FormatResult result;
  ASSERT_EQ(pc::format_diskette(0, {}, result), kOk);
  // With one sector per cluster, each bad sector costs one 512-byte cluster. Three bad sectors
  // would give 1536 bad bytes and 1,456,128 free.
  EXPECT_EQ(result.bad_bytes, 512u * bad.size());
  EXPECT_EQ(result.free_bytes, 1457664u - 512u * bad.size());
  pc::DiskFree info;
  ASSERT_EQ(dos.disk_free(1, info), kOk);
  EXPECT_EQ(info.free_bytes(), 1457664u - 512u * bad.size());
  EXPECT_LT(info.free_bytes(), 1457664u);
  EXPECT_TRUE(fsck_clean(bad_image));

  // Filling the disk never touches a bad sector: everything written reads back.
  const std::string big = pattern(info.free_bytes() + 1000, 9);
  int h = -1;
  ASSERT_EQ(dos.create("A:\\FILL.BIN", 0, h), kOk);
  size_t n = 0;
  ASSERT_EQ(dos.write(h, big.data(), big.size(), n), kOk);
  EXPECT_EQ(n, info.free_bytes()) << "a full disk takes what fits";
  ASSERT_EQ(dos.close(h), kOk);
  std::string back;
  ASSERT_EQ(get(dos, "A:\\FILL.BIN", back), kOk);
  EXPECT_TRUE(back == big.substr(0, n));
  EXPECT_TRUE(fsck_clean(bad_image));
  // mcopy_out reads the file back through mtools, which follows the FAT chain independently of
  // this DOS.
  EXPECT_TRUE(mcopy_out(bad_image, "FILL.BIN") == back);
}

TEST_F(FatTest, FormattingRefusesWhatAFormatCannotUse) {
  const std::string img = (root_ / "X.IMG").string();
  pc::fat::FormatResult result;
  pc::fat::FormatOptions options;
  options.label = "TOO.DOTTED";
  // A label with a dot and a twelve-character label are both refused with the same code.
  EXPECT_EQ(pc::fat::format_image(img, options, result), pc::err::kInvalidFunction);
  options.label = "TWELVE CHARS";
  EXPECT_EQ(pc::fat::format_image(img, options, result), pc::err::kInvalidFunction);
  options.label = "";
  options.bad_sectors = {5};  // inside the first FAT: the disk is unusable
  EXPECT_EQ(pc::fat::format_image(img, options, result), pc::err::kGeneralFailure);
  // The unusable-disk failure leaves no image file behind.
  EXPECT_FALSE(fs::exists(img));
  options.bad_sectors = {};
  ASSERT_EQ(pc::fat::format_image(img, options, result), kOk);
  EXPECT_EQ(result.free_bytes, 1457664u);
  EXPECT_TRUE(fsck_clean(img));
  // An image without write permission is a write-protected disk.
  fs::permissions(img, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Reformatting the now read-only image reports write protection.
  EXPECT_EQ(pc::fat::format_image(img, options, result), pc::err::kWriteProtected);
}
