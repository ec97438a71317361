#include "platform/fat/diskette_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/fat/fat_format.h"

namespace pc::fat {

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string with_commas(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string dev_text(dev_t d) { return std::to_string(major(d)) + ":" + std::to_string(minor(d)); }

std::string read_line(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The names in a folder of sysfs, without "." and "..".
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (struct dirent* de = readdir(d))
      if (std::strcmp(de->d_name, ".") != 0 && std::strcmp(de->d_name, "..") != 0) out.push_back(de->d_name);
    closedir(d);
  }
  return out;
}

// The device numbers ("8:16") of a whole disk and of each of its partitions, with their
// kernel names ("sdb", "sdb1").
struct Part {
  std::string dev, name;
};
std::vector<Part> disk_and_partitions(dev_t device) {
  const std::string sys = "/sys/dev/block/" + dev_text(device);
  char real[4096];
  const ssize_t n = ::readlink(sys.c_str(), real, sizeof real - 1);
  std::string name = n > 0 ? std::string(real, size_t(n)) : dev_text(device);
  name = name.substr(name.rfind('/') + 1);
  std::vector<Part> out = {{dev_text(device), name}};
  for (const std::string& e : entries(sys)) {
    struct stat st;
    if (::stat((sys + "/" + e + "/partition").c_str(), &st) == 0) out.push_back({read_line(sys + "/" + e + "/dev"), e});
  }
  return out;
}

// Why the host is using the block device or one of its partitions, "" when it is not: a
// partition of another disk, a mounted file system, swap, or a holder (device mapper, RAID).
std::string in_use(dev_t device) {
  const std::string sys = "/sys/dev/block/" + dev_text(device);
  struct stat st;
  if (::stat((sys + "/partition").c_str(), &st) == 0) return "is a partition of a disk, not a diskette drive";
  const std::vector<Part> parts = disk_and_partitions(device);
  auto which = [&](const std::string& dev) -> const Part* {
    for (const Part& p : parts)
      if (p.dev == dev) return &p;
    return nullptr;
  };
  auto whose = [&](const Part& p) { return p.dev == parts[0].dev ? std::string() : " (partition " + p.name + ")"; };
  {
    // Field 3 of a mount is the device number of its file system.
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
      std::istringstream f(line);
      std::string id, parent, dev, root, point;
      f >> id >> parent >> dev >> root >> point;
      if (const Part* p = which(dev)) return "is mounted on the host at " + point + whose(*p);
      // A mount whose source names the device by path (file systems that report another
      // device number, such as btrfs).
      const size_t dash = line.find(" - ");
      if (dash == std::string::npos) continue;
      std::istringstream g(line.substr(dash + 3));
      std::string type, source;
      g >> type >> source;
      struct stat s;
      if (source.rfind("/dev/", 0) == 0 && ::stat(source.c_str(), &s) == 0 && S_ISBLK(s.st_mode))
        if (const Part* p = which(dev_text(s.st_rdev))) return "is mounted on the host at " + point + whose(*p);
    }
  }
  {
    std::ifstream swaps("/proc/swaps");
    std::string line;
    std::getline(swaps, line);  // the heading
    while (std::getline(swaps, line)) {
      const std::string file = line.substr(0, line.find_first_of(" \t"));
      struct stat s;
      if (::stat(file.c_str(), &s) == 0 && S_ISBLK(s.st_mode))
        if (const Part* p = which(dev_text(s.st_rdev))) return "is swap space of the host" + whose(*p);
    }
  }
  for (const Part& p : parts) {
    const std::string folder = "/sys/dev/block/" + p.dev + "/holders";
    const auto holders = entries(folder);
    if (!holders.empty()) return "is in use on the host by " + holders[0] + whose(p);
  }
  return "";
}

uint64_t device_bytes(int fd) {
  uint64_t bytes = 0;
  if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) return 0;
  return bytes;
}

bool no_medium(int error) {
  return error == ENOMEDIUM || error == ENXIO || error == ENODEV || error == ENOENT || error == EIO;
}

}  // namespace

bool is_block_device(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

std::string device_refusal(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return path + " is no block device";
  // The size first, read without claiming the device (O_NONBLOCK: a floppy drive opens
  // without a diskette in it).
  uint64_t bytes = 0;
  bool empty = false;
  {
    Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (f.fd < 0 && !no_medium(errno))
      return path + " cannot be read (" + std::strerror(errno) +
             "); reading and writing a diskette drive needs permission on it (the disk group, or root)";
    if (f.fd >= 0) bytes = device_bytes(f.fd);
    empty = f.fd < 0 || bytes == 0;
  }
  const std::string named = path + " (" + with_commas(bytes) + " bytes)";
  if (!empty && bytes != kDisketteBytes)
    return path + " holds " + with_commas(bytes) + " bytes, not the " + with_commas(kDisketteBytes) +
           " of a 3.5-inch 1.44 MB diskette, so it is not used as a diskette drive";
  if (const std::string why = in_use(st.st_rdev); !why.empty()) return named + " " + why + ", so it is not used";
  if (::access(path.c_str(), R_OK | W_OK) != 0)
    return named + ": no permission to read and write it; that needs the disk group, or root";
  // Nothing else may hold the device for itself (a mount the checks above missed, a
  // partitioning or formatting program): an exclusive open says so.
  {
    Fd f{::open(path.c_str(), O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC)};
    if (f.fd < 0 && errno == EBUSY) return named + " is in use on the host (mounted or held by another program), so it is not used";
  }
  return "";
}

int open_device(const std::string& path, int& fd, bool& writable) {
  fd = -1;
  writable = false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return err::kNotReady;
  Fd f{::open(path.c_str(), O_RDWR | O_CLOEXEC)};
  if (f.fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) return err::kNotReady;
  if (int e = check_device(f.fd, writable)) return e;
  fd = f.fd;
  f.fd = -1;
  return err::kOk;
}

int check_device(int fd, bool& writable) {
  writable = false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return err::kNotReady;
  if (!in_use(st.st_rdev).empty()) return err::kNotReady;
  const uint64_t bytes = device_bytes(fd);
  if (bytes == 0) return err::kNotReady;
  if (bytes != kDisketteBytes) return err::kGeneralFailure;
  int read_only = 0;
  if (::ioctl(fd, BLKROGET, &read_only) != 0) read_only = 1;
  writable = read_only == 0 && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  return err::kOk;
}

void flush_device(int fd) {
  if (fd >= 0) ::fsync(fd);
}

int blank_device(const std::string& path, uint32_t sectors, std::set<uint32_t>& bad) {
  bad.clear();
  int fd = -1;
  bool writable = false;
  if (int e = open_device(path, fd, writable)) return e;
  Fd plain{fd};
  if (!writable) return err::kWriteProtected;
  // Straight to the medium, past the host's cache, so that a sector that fails is found
  // where it fails; a device that takes no direct transfers is written through the cache
  // and checked when the cache is written out.
  Fd direct{::open(path.c_str(), O_RDWR | O_DIRECT | O_CLOEXEC)};
  struct stat a, b;
  if (direct.fd >= 0 && (fstat(direct.fd, &a) != 0 || fstat(plain.fd, &b) != 0 || a.st_rdev != b.st_rdev)) {
    ::close(direct.fd);
    direct.fd = -1;
  }
  const int io = direct.fd >= 0 ? direct.fd : plain.fd;
  constexpr uint32_t kTrack = kDisketteSectorsPerTrack;
  // (a direct transfer needs a buffer aligned to the page; its size a multiple of that)
  constexpr size_t kAlign = 4096, kBuffer = (kTrack * kSectorSize + kAlign - 1) / kAlign * kAlign;
  std::unique_ptr<uint8_t, void (*)(void*)> buffer(static_cast<uint8_t*>(std::aligned_alloc(kAlign, kBuffer)), std::free);
  if (!buffer) return err::kWriteFault;
  auto sectors_ok = [&](uint32_t first, uint32_t count) {
    const size_t size = size_t(count) * kSectorSize;
    const off_t at = off_t(first) * kSectorSize;
    std::memset(buffer.get(), 0, size);
    if (::pwrite(io, buffer.get(), size, at) != ssize_t(size)) return false;
    return ::pread(io, buffer.get(), size, at) == ssize_t(size);
  };
  for (uint32_t s = 0; s < sectors; s += kTrack) {
    const uint32_t count = std::min(kTrack, sectors - s);
    if (sectors_ok(s, count)) continue;
    for (uint32_t i = 0; i < count; ++i)
      if (!sectors_ok(s + i, 1)) bad.insert(s + i);
  }
  if (::fsync(io) != 0) return err::kWriteFault;
  return err::kOk;
}

}  // namespace pc::fat
