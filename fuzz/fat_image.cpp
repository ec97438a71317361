// Fuzz target for the diskette image reader: the input is an image file as a user might drop
// one into a drive's folder. Its first byte chooses the size: an odd byte pads the rest with
// zeros to a full 1.44 MB disk (so that short seeds describe whole disks), an even one takes
// the bytes as they are (a wrong size). The image is drive A:; every directory is listed, every
// file read, and the disk is changed: a file written and cut, a directory made, a rename, a
// delete, attributes and a time set.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/fat/fat_format.h"
#include "platform/fat/fat_volume.h"
#include "platform/pc.h"
#include "tests/support/small_pc.h"

namespace {

std::filesystem::path g_root;

void boot_once() {
  if (!g_root.empty()) return;
  static test_support::SmallPc small_pc("fuzz_fat_");  // removed at exit
  small_pc.boot({.settings = {"PC_DRIVE_B=" + small_pc.folder().string()}});
  g_root = small_pc.folder();
}

void exercise(pc::Dos& dos) {
  pc::DiskFree info;
  dos.disk_free(1, info);
  dos.volume(0)->label();
  uint32_t serial;
  dos.volume(0)->serial_number(serial);
  std::vector<std::string> dirs{"A:\\"};
  const uint8_t all = pc::attr::kDirectory | pc::attr::kHidden | pc::attr::kSystem;
  size_t files = 0;
  for (size_t i = 0; i < dirs.size() && i < 20; ++i) {
    pc::FindState st;
    pc::FindEntry e;
    for (int r = dos.find_first(dirs[i] + "*.*", all, st, e); r == pc::err::kOk; r = dos.find_next(st, e)) {
      if (e.name == "." || e.name == "..") continue;
      const std::string path = dirs[i] + e.name;
      if (e.attributes & pc::attr::kDirectory) {
        if (dirs.size() < 20) dirs.push_back(path + "\\");
        continue;
      }
      if (++files > 40) break;
      int h = -1;
      if (dos.open(path, pc::OpenMode::kRead, h) != pc::err::kOk) continue;
      char buf[8192];
      size_t n = 0;
      int64_t pos;
      while (dos.read(h, buf, sizeof buf, n) == pc::err::kOk && n > 0) {
      }
      dos.seek(h, -100, pc::Seek::kEnd, pos);
      dos.read(h, buf, 200, n);
      pc::DosDateTime t;
      dos.get_file_time(h, t);
      dos.close(h);
    }
  }
  // Changes, each on whatever the disk holds.
  int h = -1;
  if (dos.create("A:\\SUB\\FUZZ.TXT", 0, h) == pc::err::kOk || dos.create("A:\\FUZZ.TXT", 0, h) == pc::err::kOk) {
    const std::string data(5000, 'f');
    size_t n = 0;
    int64_t pos;
    dos.write(h, data.data(), data.size(), n);
    dos.seek(h, 700, pc::Seek::kSet, pos);
    dos.write(h, data.data(), 0, n);
    dos.set_file_time(h, pc::pack_date_time(1994, 6, 30, 0, 0, 0));
    dos.close(h);
  }
  if (!dirs.empty() && dirs.size() > 1) {
    const std::string first = dirs[1];
    dos.make_directory(first + "NEWDIR");
    dos.remove_directory(first + "NEWDIR");
  }
  dos.make_directory("A:\\MADE");
  pc::FindState st;
  pc::FindEntry e;
  if (dos.find_first("A:\\*.*", 0, st, e) == pc::err::kOk) {
    dos.set_attributes("A:\\" + e.name, pc::attr::kReadOnly);
    dos.set_attributes("A:\\" + e.name, 0);
    dos.rename("A:\\" + e.name, "A:\\MADE\\MOVED.BIN");
    dos.remove("A:\\MADE\\MOVED.BIN");
  }
  int grow = -1;
  if (dos.open("A:\\FUZZ.TXT", pc::OpenMode::kReadWrite, grow) == pc::err::kOk) {
    int64_t pos;
    size_t n;
    dos.seek(grow, 20000, pc::Seek::kSet, pos);
    dos.write(grow, "end", 3, n);
    dos.close(grow);
  }
  dos.remove("A:\\FUZZ.TXT");
  dos.remove_directory("A:\\MADE");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  boot_once();
  const std::string image = (g_root / "DISK.IMG").string();
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  }
  if ((data[0] & 1) && size - 1 < pc::fat::kDisketteBytes)
    std::filesystem::resize_file(image, pc::fat::kDisketteBytes);
  pc::Dos& dos = pc::the().dos();
  dos.mount(0, pc::fat::make_image_volume(image, {40, 41}));
  exercise(dos);
  dos.mount(0, nullptr);
  return 0;
}
