/*
 * Keeps the two diskette drives A: and B: as FAT volumes whose current disk is either the
 * highest-numbered image in a host folder or a block device named in the settings.
 * read_diskette_settings turns the host settings into DisketteSettings, and make_diskette_drive
 * builds a DisketteDrive from them. The free functions below find that drive again through the
 * running PC's DOS volumes. current_disk looks the disk up afresh each time, so an image added by
 * insert is the disk from the next lookup on. Bad sectors of an image disk live in a side record,
 * written at insertion and read back whenever the disk is looked up or formatted.
 */
#include "platform/fat/diskettes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/fat/diskette_device.h"
#include "platform/fat/fat_format.h"
#include "platform/fat/fat_volume.h"
#include "platform/pc.h"

namespace pc {

namespace {

// Eight nines, because disk_number reads at most eight digits before the dot; a ninth digit would
// make a name that no longer counts as a disk.
constexpr uint32_t kMaxDiskNumber = 99999999;

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The number of an image name ("0003.IMG" -> 3), 0 when the name is no disk's.
uint32_t disk_number(const std::string& name) {
  const auto dot = name.find('.');
  // The extension is everything from the first dot, so "0003.IMG.old" is no disk. "0000.IMG"
  // yields 0 and counts as no disk too. At most eight digits keep n within uint32_t.
  if (dot == std::string::npos || dot == 0 || dot > 8 || lower(name.substr(dot)) != ".img") return 0;
  uint32_t n = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + uint32_t(name[i] - '0');
  }
  return n;
}

// The disk of the highest number in a folder: its number and file name (0 when none).
uint32_t newest_disk(const std::string& folder, std::string& name) {
  DIR* d = opendir(folder.c_str());
  if (!d) return 0;
  uint32_t best = 0;
  // Only a strictly higher number replaces the best, so of "3.IMG" and "0003.IMG" the one readdir
  // returns first wins. `name` is left untouched when no disk is found.
  while (struct dirent* de = readdir(d)) {
    const uint32_t n = disk_number(de->d_name);
    if (n > best) {
      best = n;
      name = de->d_name;
    }
  }
  closedir(d);
  return best;
}

std::string side_record(const std::string& image) {
  const std::string base = image.substr(0, image.size() - 4);
  // Keeps the case of a fully upper-case extension: "0003.IMG" gives "0003.BAD", while "0003.img"
  // or "0003.Img" gives "0003.bad". Callers pass only names that end in a four-character ".img" in
  // some case.
  const bool upper = image.compare(image.size() - 4, 4, ".IMG") == 0;
  return base + (upper ? ".BAD" : ".bad");
}

class DisketteDrive : public fat::FatVolume {
 public:
  DisketteDrive(std::string folder, bool device, bool formatted, std::set<uint32_t> bad_disks)
      : folder_(std::move(folder)), device_(device), formatted_(formatted), bad_disks_(std::move(bad_disks)) {}

  bool device() const { return device_; }

  std::string image() const {
    // For a real drive the folder holds the device path itself.
    if (device_) return folder_;
    std::string name;
    if (newest_disk(folder_, name) == 0) return "";
    return folder_ + "/" + name;
  }

  int insert() {
    if (device_) return err::kOk;  // the operator changed the diskette in the drive
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    struct stat st;
    if (::stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return err::kAccessDenied;
    std::string ignored;
    uint32_t number = newest_disk(folder_, ignored);
    std::string path;
    // Claims names with O_EXCL from the highest number plus one. With 0002.IMG and 0005.IMG
    // present, the first try is "0006.IMG"; a name taken meanwhile moves on to the next number.
    for (;;) {
      if (++number > kMaxDiskNumber) return err::kAccessDenied;
      char name[16];
      std::snprintf(name, sizeof name, "%04u.IMG", number);
      path = folder_ + "/" + name;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) continue;  // another program of the PC took this number
      if (fd < 0) return err::kAccessDenied;
      // The image is sized to a whole diskette of zero bytes, which is what an unformatted disk
      // holds.
      const bool sized = ftruncate(fd, off_t(fat::kDisketteBytes)) == 0;
      ::close(fd);
      if (!sized) return err::kAccessDenied;
      break;
    }
    std::set<uint32_t> bad;
    // The side record is written before formatting, so the format marks these sectors bad and
    // later lookups find them again.
    if (bad_disks_.count(number)) {
      bad = fat::bad_sectors_for_disk(number);
      std::ofstream out(side_record(path));
      out << "# Bad sectors of this disk: sector numbers from 0, one a line.\n";
      for (uint32_t s : bad) out << s << "\n";
      if (!out) return err::kAccessDenied;
    }
    if (formatted_) {
      fat::FormatOptions options;
      options.bad_sectors = bad;
      fat::FormatResult result;
      if (int e = fat::format_image(path, options, result)) return e;
    }
    return err::kOk;
  }

 protected:
  // An empty folder, or one that cannot be opened, leaves the drive not ready (21).
  int current_disk(fat::Disk& disk) const override {
    disk.image = image();
    if (disk.image.empty()) return err::kNotReady;
    disk.device = device_;
    if (device_) return err::kOk;  // its bad sectors are the diskette's own
    disk.bad_sectors = fat::read_bad_sectors(side_record(disk.image));
    return err::kOk;
  }

 private:
  std::string folder_;
  bool device_;
  bool formatted_;
  std::set<uint32_t> bad_disks_;
};

DisketteDrive* diskette_drive(int drive) {
  if (!booted() || drive < 0 || drive > 1) return nullptr;
  // Null also when the DOS volume at that letter is of another class, as with a PC_DRIVE_A or
  // PC_DRIVE_B folder.
  return dynamic_cast<DisketteDrive*>(the().dos().volume(drive));
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[PATH_MAX];
  // When the working folder cannot be read, "/" stands in for it.
  const std::string cwd = getcwd(buf, sizeof buf) ? buf : "/";
  return path.empty() ? cwd : cwd + "/" + path;
}

}  // namespace

std::string read_diskette_settings(const std::function<std::string(const std::string&)>& setting,
                                   const std::string& program_dir, DisketteSettings& settings) {
  // Only the first complaint is kept, but every setting is still read. A folder that does not
  // exist yet is accepted, since insert makes it.
  settings = DisketteSettings{};
  std::string problem;
  auto complain = [&](const std::string& name, const std::string& value, const std::string& what) {
    if (problem.empty()) problem = name + "=" + value + ": " + what;
  };
  for (int d = 0; d < 2; ++d) {
    const std::string name = std::string("PC_FLOPPY_") + char('A' + d);
    const std::string value = setting(name);
    settings.folder[d] = value.empty() ? absolute(program_dir) + "/DISKETTES/" + char('A' + d) : absolute(value);
    if (!value.empty() && fat::is_block_device(settings.folder[d])) {
      // A real drive: used only when every guard lets it through.
      settings.device[d] = true;
      if (const std::string why = fat::device_refusal(settings.folder[d]); !why.empty()) complain(name, value, why);
      continue;
    }
    struct stat st;
    if (!value.empty() && ::stat(settings.folder[d].c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      complain(name, value, "this is a file, not a folder for the disk images of drive " + std::string(1, char('A' + d)) + ":");
  }
  // Compared without case, so "Formatted" is accepted.
  const std::string kind = lower(setting("PC_FLOPPY_NEW"));
  if (kind == "formatted") {
    settings.new_formatted = true;
  } else if (!kind.empty() && kind != "unformatted") {
    complain("PC_FLOPPY_NEW", setting("PC_FLOPPY_NEW"), "must be \"formatted\" or \"unformatted\"");
  }
  const std::string bad = setting("PC_FLOPPY_BAD");
  std::stringstream list(bad);
  std::string item;
  // Items are trimmed of spaces, and each needs one to eight digits and must not be 0. "3, 7"
  // gives {3, 7}. "3,x" or "3,,7" is refused, and the list is emptied.
  while (!bad.empty() && std::getline(list, item, ',')) {
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    bool ok = !item.empty() && item.size() <= 8;
    uint32_t n = 0;
    for (char c : item) {
      if (c < '0' || c > '9') ok = false;
      n = n * 10 + uint32_t(c - '0');
    }
    if (!ok || n == 0) {
      complain("PC_FLOPPY_BAD", bad, "must be disk numbers from 1 separated by commas, for example 3,7");
      settings.bad_disks.clear();
      break;
    }
    settings.bad_disks.insert(n);
  }
  // getline yields no empty last item after a trailing comma, so "3,7," is caught here.
  if (!bad.empty() && bad.back() == ',')
    complain("PC_FLOPPY_BAD", bad, "must be disk numbers from 1 separated by commas, for example 3,7");
  return problem;
}

std::unique_ptr<Volume> make_diskette_drive(int drive, const DisketteSettings& settings) {
  if (drive < 0 || drive > 1) return nullptr;
  return std::make_unique<DisketteDrive>(settings.folder[drive], settings.device[drive], settings.new_formatted,
                                         settings.bad_disks);
}

int insert_new_diskette(int drive) {
  DisketteDrive* d = diskette_drive(drive);
  return d ? d->insert() : err::kInvalidDrive;
}

std::string diskette_image(int drive) {
  DisketteDrive* d = diskette_drive(drive);
  return d ? d->image() : "";
}

int format_diskette(int drive, const fat::FormatOptions& options, fat::FormatResult& result) {
  DisketteDrive* d = diskette_drive(drive);
  if (!d) return err::kInvalidDrive;
  const std::string image = d->image();
  // An image in a folder that is itself a block device is not formatted; a device is reached only
  // through a drive configured as one.
  if (image.empty() || (!d->device() && fat::is_block_device(image))) return err::kNotReady;
  fat::FormatOptions with_bad = options;
  // The caller's bad sectors are joined with the side record's. A real drive has no side record.
  if (!d->device())
    for (uint32_t s : fat::read_bad_sectors(side_record(image))) with_bad.bad_sectors.insert(s);
  return fat::format_image(image, with_bad, result);
}

int label_diskette(int drive, const std::string& label) {
  DisketteDrive* d = diskette_drive(drive);
  if (!d) return err::kInvalidDrive;
  const std::string image = d->image();
  if (image.empty() || (!d->device() && fat::is_block_device(image))) return err::kNotReady;
  return fat::write_label(image, label);
}

namespace fat {

std::set<uint32_t> read_bad_sectors(const std::string& record) {
  std::set<uint32_t> bad;
  std::ifstream in(record);
  std::string line;
  // Reads no more than a disk's worth of numbers. A missing file gives the empty set. strtoul
  // skips leading blanks and ignores trailing text, so "12 bad" gives 12. Values of 0xFFFFFFFF and
  // above are dropped.
  while (bad.size() < kDisketteSectors && std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    char* end = nullptr;
    errno = 0;
    const unsigned long n = std::strtoul(line.c_str(), &end, 10);
    if (end != line.c_str() && errno == 0 && n < 0xFFFFFFFFul) bad.insert(uint32_t(n));
  }
  return bad;
}

std::set<uint32_t> bad_sectors_for_disk(uint32_t number) {
  // Four sectors spread over the data area (sectors 33 to 2879 of a 1.44 MB disk).
  constexpr uint32_t kDataStart = 33, kDataSectors = kDisketteSectors - kDataStart;
  std::set<uint32_t> bad;
  // For disk 3, kDataSectors is 2847, and 2931, 3650, 4369 and 5088 mod 2847 plus 33 give the
  // sectors 117, 836, 1555 and 2274. The k*719 steps stay below 2847, so the four sectors are
  // always distinct, and a given number always gets the same four.
  for (uint32_t k = 0; k < 4; ++k) bad.insert(kDataStart + (number * 977u + k * 719u) % kDataSectors);
  return bad;
}

}  // namespace fat

}  // namespace pc
