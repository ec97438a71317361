// Diskette drives on real block devices: loop devices over files in a temporary folder stand
// in for a USB floppy drive. Only a device of exactly 1,474,560 bytes that the host does not
// use is taken; the volume code reads, writes and formats it as it does an image; taking the
// diskette out, another medium and write protection give the errors a real drive gives, and
// a device that is refused keeps every byte it had.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "tests/fat/fat_fixture.h"
#include "tests/support/loop_device.h"

namespace {

using test_support::file_bytes;
using test_support::LoopDevice;
using test_support::run_host;
using test_support::write_backing_file;

constexpr uint64_t kDiskette = 1474560;

class DeviceTest : public FatTest {
 protected:
  pc::Dos& boot_on(const std::string& device) { return boot({"PC_FLOPPY_A=" + device}); }

  // The boot's refusal, "" when the device was taken.
  std::string refusal(const std::string& device) {
    try {
      boot_on(device);
    } catch (const pc::BadSetting& bad) {
      return bad.what();
    }
    pc::shutdown();
    return "";
  }
};

// A file system mounted on the host for the life of the object (ext2: the kernel here may
// lack FAT); `error` says why not.
struct HostMount {
  std::string point, error;
  bool mounted = false;
  HostMount(const std::string& device, const fs::path& folder) : point(folder.string()) {
    fs::create_directories(folder);
    std::string out;
    if (run_host("mkfs.ext2 -q -F " + device, &out) != 0) {
      error = "mkfs.ext2: " + out;
      return;
    }
    mounted = ::mount(device.c_str(), point.c_str(), "ext2", 0, nullptr) == 0;
    if (!mounted) error = std::string("mount: ") + std::strerror(errno);
  }
  ~HostMount() {
    if (mounted) ::umount(point.c_str());
  }
};

TEST_F(DeviceTest, OnlyADeviceOfADiskettesSizeIsTakenAndTheBootWritesNothing) {
  SKIP_WITHOUT_LOOP_DEVICES();
  const struct {
    uint64_t bytes;
    const char* shown;  // in the refusal; "" when taken
  } cases[] = {
      {10 * 1024 * 1024, "10,485,760 bytes"},
      {kDiskette - 512, "1,474,048 bytes"},
      {2 * kDiskette, "2,949,120 bytes"},
      {kDiskette, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const fs::path file = root_ / "medium.img";
    write_backing_file(file, c.bytes, 77);
    const std::string before = file_bytes(file);
    {
      LoopDevice loop(file);
      ASSERT_TRUE(loop.attached()) << loop.error();
      const std::string why = refusal(loop.path());
      if (*c.shown) {
        EXPECT_NE(why.find("PC_FLOPPY_A=" + loop.path() + ": "), std::string::npos) << why;
        EXPECT_NE(why.find(c.shown), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
      } else {
        EXPECT_EQ(why, "");
      }
    }
    EXPECT_TRUE(file_bytes(file) == before) << "the device was written";
  }
}

// Only a setting that names the device makes a real drive: a block device found among the
// images of a folder (a link put there) is no disk and is never written.
TEST_F(DeviceTest, ADeviceAmongTheImagesOfAFolderIsNoDisk) {
  SKIP_WITHOUT_LOOP_DEVICES();
  write_backing_file(root_ / "medium.img", kDiskette, 8);
  const std::string before = file_bytes(root_ / "medium.img");
  {
    LoopDevice loop(root_ / "medium.img");
    ASSERT_TRUE(loop.attached()) << loop.error();
    fs::create_directories(root_ / "A");
    fs::create_symlink(loop.path(), root_ / "A" / "0001.IMG");
    auto& dos = boot();
    EXPECT_EQ(pc::diskette_image(0), (root_ / "A" / "0001.IMG").string());
    pc::fat::FormatResult result;
    EXPECT_EQ(pc::format_diskette(0, {}, result), pc::err::kNotReady);
    EXPECT_EQ(pc::label_diskette(0, "X"), pc::err::kNotReady);
    pc::DiskFree info;
    EXPECT_EQ(dos.disk_free(1, info), pc::err::kNotReady);
    EXPECT_EQ(put(dos, "A:\\X.TXT", "x"), pc::err::kNotReady);
  }
  EXPECT_TRUE(file_bytes(root_ / "medium.img") == before);
}

// The host's own use of a device: a file system mounted on a partition of it, or the device
// being a partition itself.
TEST_F(DeviceTest, ADiskWithAPartitionInUseOrAPartitionIsRefused) {
  SKIP_WITHOUT_LOOP_DEVICES();
  if (run_host("command -v mkfs.ext2") != 0 || run_host("command -v partx") != 0)
    GTEST_SKIP() << "mkfs.ext2 or partx missing";
  // A disk with a partition table: one partition from sector 63.
  struct Parted {
    std::unique_ptr<LoopDevice> loop;
    std::string part;
    ~Parted() {
      if (loop && loop->attached()) run_host("partx -d " + loop->path());
    }
  };
  auto parted = [&](const std::string& name, uint64_t bytes, uint32_t part_sectors, Parted& out) {
    std::string disk(bytes, '\0');
    disk[446 + 4] = char(0x83);
    disk[446 + 8] = 63;
    disk[446 + 12] = char(part_sectors & 0xFF), disk[446 + 13] = char(part_sectors >> 8);
    disk[510] = char(0x55), disk[511] = char(0xAA);
    std::ofstream(root_ / name, std::ios::binary) << disk;
    out.loop = std::make_unique<LoopDevice>(root_ / name, LoopDevice::Options{false, true});
    if (!out.loop->attached()) return;
    out.part = out.loop->path() + "p1";
    // Where the kernel reads no partition tables itself, partx tells it of the partition.
    if (!fs::exists(out.part)) run_host("partx -a " + out.loop->path());
    for (int i = 0; i < 20 && !fs::exists(out.part); ++i) usleep(100000);
  };
  Parted small;  // the size of a diskette, with a small partition
  parted("small.img", kDiskette, 2000, small);
  ASSERT_TRUE(small.loop->attached()) << small.loop->error();
  if (!fs::exists(small.part)) GTEST_SKIP() << "no partition device " << small.part;
  {
    HostMount m(small.part, root_ / "mnt");
    if (!m.mounted) GTEST_SKIP() << m.error;
    const std::string why = refusal(small.loop->path());
    EXPECT_NE(why.find(small.loop->path() + " (1,474,560 bytes) is mounted on the host at " + m.point + " (partition "),
              std::string::npos)
        << why;
  }
  Parted large;  // a partition of a diskette's size on a larger disk
  parted("large.img", 4 * 1024 * 1024, 2880, large);
  ASSERT_TRUE(fs::exists(large.part));
  const std::string why = refusal(large.part);
  EXPECT_NE(why.find(large.part + " (1,474,560 bytes) is a partition of a disk"), std::string::npos) << why;
}

// A file system mounted on the device: refused at boot; one mounted after the boot (a desktop
// mounts a diskette put in) makes the drive not ready, and nothing is written to it.
TEST_F(DeviceTest, AMountedDeviceIsRefusedAtBootAndNeverWrittenLater) {
  SKIP_WITHOUT_LOOP_DEVICES();
  if (run_host("command -v mkfs.ext2") != 0) GTEST_SKIP() << "mkfs.ext2 missing";
  write_backing_file(root_ / "whole.img", kDiskette);
  LoopDevice whole(root_ / "whole.img");
  ASSERT_TRUE(whole.attached()) << whole.error();
  {
    HostMount m(whole.path(), root_ / "mnt1");
    if (!m.mounted) GTEST_SKIP() << m.error;
    const std::string why = refusal(whole.path());
    EXPECT_NE(why.find(whole.path() + " (1,474,560 bytes) is mounted on the host at " + m.point), std::string::npos)
        << why;
  }
  auto& dos = boot_on(whole.path());
  HostMount m(whole.path(), root_ / "mnt2");
  ASSERT_TRUE(m.mounted) << m.error;
  pc::fat::FormatResult result;
  EXPECT_EQ(pc::format_diskette(0, {}, result), pc::err::kNotReady);
  pc::DiskFree info;
  EXPECT_EQ(dos.disk_free(1, info), pc::err::kNotReady);
  EXPECT_EQ(put(dos, "A:\\X.TXT", "x"), pc::err::kNotReady);
  // The boot block of an ext2 disk stays zeros; a FAT boot sector would start EB 3C 90.
  std::string head(1024, 'x');
  {
    std::ifstream in(whole.path(), std::ios::binary);
    in.read(head.data(), std::streamsize(head.size()));
  }
  EXPECT_EQ(head, std::string(1024, '\0'));
}

TEST_F(DeviceTest, FormattedInPlaceItHoldsFilesThatFsckAndMtoolsRead) {
  SKIP_WITHOUT_LOOP_DEVICES();
  write_backing_file(root_ / "diskette.img", kDiskette, 5);  // what an old diskette held
  LoopDevice loop(root_ / "diskette.img");
  ASSERT_TRUE(loop.attached()) << loop.error();
  auto& dos = boot_on(loop.path());
  pc::DiskFree info;
  EXPECT_EQ(dos.disk_free(1, info), pc::err::kGeneralFailure) << "no FAT on it yet";
  // The prompt's new diskette is the one the operator put in: nothing is made.
  EXPECT_EQ(pc::insert_new_diskette(0), kOk);
  EXPECT_EQ(pc::diskette_image(0), loop.path());
  EXPECT_FALSE(fs::exists(root_ / "A"));

  pc::fat::FormatOptions options;
  options.label = "FONTS";
  pc::fat::FormatResult result;
  ASSERT_EQ(pc::format_diskette(0, options, result), kOk);
  EXPECT_EQ(result.free_bytes, 1457664u);
  ASSERT_EQ(dos.disk_free(1, info), kOk);
  EXPECT_EQ(info.free_bytes(), 1457664u);
  EXPECT_TRUE(fsck_clean(loop.path()));

  const std::string data = pattern(300000, 9);
  ASSERT_EQ(dos.make_directory("A:\\SUB"), kOk);
  ASSERT_EQ(put(dos, "A:\\SUB\\DATA.BIN", data), kOk);
  std::string back;
  ASSERT_EQ(get(dos, "A:\\SUB\\DATA.BIN", back), kOk);
  EXPECT_TRUE(back == data);
  EXPECT_TRUE(fsck_clean(loop.path()));
  EXPECT_TRUE(mcopy_out(loop.path(), "SUB/DATA.BIN") == data);
  EXPECT_NE(mtools("mdir -i " + loop.path() + " ::").find("Volume in drive : is FONTS"), std::string::npos);
  // Everything reached the medium: the backing file, read without the device, agrees.
  const std::string medium = file_bytes(root_ / "diskette.img");
  std::ifstream device(loop.path(), std::ios::binary);
  EXPECT_TRUE(medium == std::string((std::istreambuf_iterator<char>(device)), {}));
}

// The operator takes the diskette out, puts in one of another size, or a write-protected one.
TEST_F(DeviceTest, NoDisketteAnotherMediumAndWriteProtectionGiveTheDriveErrors) {
  SKIP_WITHOUT_LOOP_DEVICES();
  write_backing_file(root_ / "diskette.img", kDiskette);
  LoopDevice loop(root_ / "diskette.img");
  ASSERT_TRUE(loop.attached()) << loop.error();
  auto& dos = boot_on(loop.path());
  pc::fat::FormatResult result;
  ASSERT_EQ(pc::format_diskette(0, {}, result), kOk);
  ASSERT_EQ(put(dos, "A:\\KEEP.TXT", "kept"), kOk);
  const std::string formatted = file_bytes(root_ / "diskette.img");

  std::string random_medium;
  {
    write_backing_file(root_ / "other.img", 10 * 1024 * 1024, 3);
    random_medium = file_bytes(root_ / "other.img");
  }
  const struct {
    const char* name;
    std::string medium;
    int error;
  } cases[] = {{"no diskette", "", pc::err::kNotReady}, {"a 10 MB medium", random_medium, pc::err::kGeneralFailure}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(loop.change_medium(c.medium)) << loop.error();
    pc::DiskFree info;
    EXPECT_EQ(dos.disk_free(1, info), c.error);
    std::string text;
    EXPECT_EQ(get(dos, "A:\\KEEP.TXT", text), c.error);
    EXPECT_EQ(put(dos, "A:\\NEW.TXT", "new"), c.error);
    EXPECT_EQ(pc::format_diskette(0, {}, result), c.error);
    EXPECT_EQ(pc::label_diskette(0, "X"), c.error);
    ASSERT_EQ(run_host("blockdev --flushbufs " + loop.path()), 0);
    EXPECT_TRUE(file_bytes(root_ / "diskette.img") == c.medium) << "the medium was written";
  }
  // The diskette back in: as it was.
  ASSERT_TRUE(loop.change_medium(formatted));
  std::string text;
  ASSERT_EQ(get(dos, "A:\\KEEP.TXT", text), kOk);
  EXPECT_EQ(text, "kept");

  // Write-protected: read as before, every change refused with 19.
  ASSERT_EQ(run_host("blockdev --setro " + loop.path()), 0);
  EXPECT_EQ(put(dos, "A:\\NEW.TXT", "new"), pc::err::kWriteProtected);
  EXPECT_EQ(dos.remove("A:\\KEEP.TXT"), pc::err::kWriteProtected);
  EXPECT_EQ(pc::format_diskette(0, {}, result), pc::err::kWriteProtected);
  EXPECT_EQ(get(dos, "A:\\KEEP.TXT", text), kOk);
  EXPECT_EQ(text, "kept");
  ASSERT_EQ(run_host("blockdev --setrw " + loop.path()), 0);
  EXPECT_TRUE(file_bytes(root_ / "diskette.img") == formatted);
  pc::shutdown();

  // A loop device made read-only from the start is a protected diskette too.
  LoopDevice protected_loop(root_ / "diskette.img", {true, false});
  ASSERT_TRUE(protected_loop.attached()) << protected_loop.error();
  auto& dos2 = boot_on(protected_loop.path());
  EXPECT_EQ(put(dos2, "A:\\NEW.TXT", "new"), pc::err::kWriteProtected);
  EXPECT_EQ(pc::format_diskette(0, {}, result), pc::err::kWriteProtected);
  EXPECT_EQ(get(dos2, "A:\\KEEP.TXT", text), kOk);
  EXPECT_TRUE(file_bytes(root_ / "diskette.img") == formatted);
}

}  // namespace
