// Diskette drives: disks inserted as numbered images in a folder, the settings that shape
// them, and a user's own image.
#include "fat_fixture.h"

TEST_F(FatTest, InsertedDisksAreNumberedAndTheDriveHoldsTheNewest) {
  auto& dos = boot();
  EXPECT_EQ(pc::diskette_image(0), "") << "no disk yet";
  for (int i = 0; i < 3; ++i) ASSERT_EQ(pc::insert_new_diskette(0), kOk);
  EXPECT_EQ(pc::diskette_image(0), (root_ / "A" / "0003.IMG").string());
  for (const char* name : {"0001.IMG", "0002.IMG", "0003.IMG"})
    EXPECT_EQ(fs::file_size(root_ / "A" / name), 1474560u) << name;
  ASSERT_EQ(pc::insert_new_diskette(1), kOk);
  EXPECT_EQ(pc::diskette_image(1), (root_ / "B" / "0001.IMG").string()) << "B: numbers its own disks";
  EXPECT_EQ(pc::insert_new_diskette(2), pc::err::kInvalidDrive) << "C: is no diskette drive";

  // A file on the newest disk stays on that image when the next disk goes in.
  pc::fat::FormatResult result;
  ASSERT_EQ(pc::format_diskette(0, {}, result), kOk);
  ASSERT_EQ(put(dos, "A:\\DISK.003", "three"), kOk);
  ASSERT_EQ(pc::insert_new_diskette(0), kOk);
  int h = -1;
  EXPECT_EQ(dos.open("A:\\DISK.003", pc::OpenMode::kRead, h), pc::err::kGeneralFailure) << "the new disk is blank";
  EXPECT_EQ(mcopy_out((root_ / "A" / "0003.IMG").string(), "DISK.003"), "three");
  EXPECT_TRUE(fsck_clean((root_ / "A" / "0003.IMG").string()));

  // A user's own image under the next number is the disk in the drive; the next insertion
  // follows it.
  std::string out;
  ASSERT_EQ(run("mkfs.fat -C -n MINE '" + (root_ / "A" / "0009.img").string() + "' 1440 >/dev/null", out), 0) << out;
  EXPECT_EQ(dos.volume(0)->label(), "MINE");
  ASSERT_EQ(put(dos, "A:\\ADDED.TXT", "added"), kOk);
  EXPECT_EQ(mcopy_out((root_ / "A" / "0009.img").string(), "ADDED.TXT"), "added");
  ASSERT_EQ(pc::insert_new_diskette(0), kOk);
  EXPECT_EQ(pc::diskette_image(0), (root_ / "A" / "0010.IMG").string());
}

TEST_F(FatTest, NewDisksComeFormattedWhenSetAndListedNumbersCarryBadSectors) {
  auto& dos = boot({"PC_FLOPPY_NEW=Formatted", "PC_FLOPPY_BAD=2, 4"});
  const uint64_t clean = 1457664;
  for (int disk = 1; disk <= 4; ++disk) {
    ASSERT_EQ(pc::insert_new_diskette(0), kOk);
    pc::DiskFree info;
    ASSERT_EQ(dos.disk_free(1, info), kOk) << disk;
    const bool bad = disk == 2 || disk == 4;
    if (bad) {
      EXPECT_LT(info.free_bytes(), clean) << disk;
    } else {
      EXPECT_EQ(info.free_bytes(), clean) << disk;
    }
    EXPECT_EQ(fs::exists(fs::path(pc::diskette_image(0)).replace_extension(".BAD")), bad) << disk;
    EXPECT_TRUE(fsck_clean(pc::diskette_image(0))) << disk;
    // A bad disk formatted again (FORMAT /U) finds its bad sectors again.
    pc::fat::FormatResult result;
    ASSERT_EQ(pc::format_diskette(0, {}, result), kOk);
    EXPECT_EQ(result.free_bytes, info.free_bytes()) << disk;
  }
  // The bad sectors are in the data area and fail to read through a file that claims them.
  const auto bad = pc::fat::read_bad_sectors(fs::path(pc::diskette_image(0)).replace_extension(".BAD").string());
  EXPECT_EQ(bad, pc::fat::bad_sectors_for_disk(4));
  for (uint32_t s : bad) EXPECT_GE(s, 33u);
}

TEST_F(FatTest, DefaultFoldersLieBesideTheProgramAndADriveSettingWins) {
  fs::create_directories(root_ / "PROG");
  std::ofstream(root_ / "PROG" / "CATSHELL").close();
  fs::create_directories(root_ / "HOSTB");
  auto& dos =
      small_pc_.boot({.settings = {"PC_DRIVE_B=" + (root_ / "HOSTB").string()}, .program = "PROG/CATSHELL"}).dos();
  EXPECT_FALSE(fs::exists(root_ / "PROG" / "DISKETTES")) << "made when first needed";
  ASSERT_EQ(pc::insert_new_diskette(0), kOk);
  EXPECT_TRUE(fs::exists(root_ / "PROG" / "DISKETTES" / "A" / "0001.IMG"));
  EXPECT_EQ(dos.volume(0)->kind(), pc::DriveKind::kDiskette);
  EXPECT_EQ(dos.volume(1)->kind(), pc::DriveKind::kHostFolder);
  EXPECT_EQ(pc::insert_new_diskette(1), pc::err::kInvalidDrive);
}

TEST_F(FatTest, SettingsThatMakeNoSenseAreNamed) {
  std::ofstream(root_ / "plainfile").close();
  struct Case {
    std::string name, value;
    bool good;
  };
  const Case cases[] = {
      {"PC_FLOPPY_NEW", "formatted", true},   {"PC_FLOPPY_NEW", "UNFORMATTED", true},
      {"PC_FLOPPY_NEW", "yes", false},        {"PC_FLOPPY_BAD", "3,7", true},
      {"PC_FLOPPY_BAD", " 3 , 7 ", true},     {"PC_FLOPPY_BAD", "3,x", false},
      {"PC_FLOPPY_BAD", "0", false},          {"PC_FLOPPY_BAD", "3,", false},
      {"PC_FLOPPY_BAD", "-2", false},         {"PC_FLOPPY_BAD", "123456789", false},
      {"PC_FLOPPY_A", (root_ / "newfolder").string(), true},
      {"PC_FLOPPY_A", (root_ / "plainfile").string(), false},
  };
  for (const auto& c : cases) {
    pc::DisketteSettings s;
    const std::string message = pc::read_diskette_settings(
        [&](const std::string& name) { return name == c.name ? c.value : std::string(); }, root_.string(), s);
    if (c.good) {
      EXPECT_EQ(message, "") << c.name << "=" << c.value;
    } else {
      EXPECT_EQ(message.rfind(c.name + "=" + c.value + ": ", 0), 0u) << message;
    }
  }
  pc::DisketteSettings s;
  pc::read_diskette_settings([](const std::string& name) { return name == "PC_FLOPPY_BAD" ? "7,3" : ""; },
                             root_.string(), s);
  EXPECT_EQ(s.bad_disks, (std::set<uint32_t>{3, 7}));
  EXPECT_EQ(s.folder[1], (root_ / "DISKETTES" / "B").string());
  EXPECT_FALSE(s.new_formatted);

  // Booting refuses such a setting, and the program does not start on it.
  EXPECT_THROW(boot({"PC_FLOPPY_NEW=maybe"}), pc::BadSetting);
  // (It needs a terminal before it boots: script(1) gives it one.)
  std::string out;
  const int rc = run("TERM=xterm PC_FLOPPY_BAD=3,seven script -qec '" CAT_BINARY_DIR "/catshell' /dev/null </dev/null", out);
  EXPECT_EQ(rc, 2);
  EXPECT_NE(out.find("PC_FLOPPY_BAD=3,seven: "), std::string::npos) << out;
}

TEST_F(FatTest, ASectorThatGoesBadStopsATransferThereAndKeepsWhatCameBefore) {
  auto& dos = boot();
  ASSERT_EQ(pc::insert_new_diskette(0), kOk);
  pc::fat::FormatResult result;
  ASSERT_EQ(pc::format_diskette(0, {}, result), kOk);
  std::string data(8192, ' ');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
  ASSERT_EQ(put(dos, "A:\\BEFORE", data), kOk);  // sectors 33 to 48
  // Sector 38 goes bad after the format, so the FAT still offers it: the sixth sector of a
  // file. A transfer of many sectors stops there with the sector's error and counts the five
  // sectors before it.
  std::ofstream(fs::path(pc::diskette_image(0)).replace_extension(".BAD")) << "38\n";
  int h = -1;
  ASSERT_EQ(dos.open("A:\\BEFORE", pc::OpenMode::kRead, h), kOk);
  std::string back(data.size(), '\0');
  size_t n = 0;
  EXPECT_EQ(dos.read(h, back.data(), back.size(), n), pc::fat::kDataError);
  EXPECT_EQ(n, 5u * 512);
  EXPECT_EQ(back.substr(0, n), data.substr(0, n));
  dos.close(h);

  ASSERT_EQ(dos.remove("A:\\BEFORE"), kOk);
  ASSERT_EQ(dos.create("A:\\AFTER", 0, h), kOk);
  EXPECT_EQ(dos.write(h, data.data(), data.size(), n), pc::err::kWriteFault);
  EXPECT_EQ(n, 5u * 512);
  dos.close(h);
  EXPECT_EQ(mcopy_out(pc::diskette_image(0), "AFTER"), data.substr(0, 5 * 512)) << "the file holds what was written";
}
