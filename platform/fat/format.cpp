#include "platform/fat/format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/fat/diskette_device.h"
#include "platform/fat/fat_format.h"

namespace pc::fat {

namespace {

// Boot code of a disk that holds no system: shows a message, waits for a key and asks the
// BIOS to try the next boot device (INT 19h). It runs at 0000:7C00.
//   cli; xor ax,ax; mov ds,ax; mov ss,ax; mov sp,7C00h; sti; mov si,message
//   next: lodsb; test al,al; jz done; mov ah,0Eh; mov bx,7; int 10h; jmp next
//   done: xor ah,ah; int 16h; int 19h
constexpr uint8_t kBootCode[] = {0xFA, 0x31, 0xC0, 0x8E, 0xD8, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB, 0xBE,
                                 0x00, 0x00,  // message address, filled in
                                 0xAC, 0x84, 0xC0, 0x74, 0x09, 0xB4, 0x0E, 0xBB, 0x07, 0x00, 0xCD, 0x10,
                                 0xEB, 0xF2, 0x30, 0xE4, 0xCD, 0x16, 0xCD, 0x19};
constexpr char kBootMessage[] = "\r\nThis disk cannot start the computer.\r\nRemove it and press any key.\r\n";
constexpr uint32_t kBootCodeAt = 62;

int write_all(int fd, uint64_t at, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd, data + done, size - done, off_t(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errno == ENOSPC ? err::kWriteFault : err::kWriteFault;
    done += size_t(n);
  }
  return err::kOk;
}

// The root directory entry of a volume label, dated now.
void label_entry(const std::string& label, uint8_t* entry) {
  std::memset(entry, 0, kDirEntrySize);
  std::memset(entry, ' ', 11);
  std::memcpy(entry, label.data(), label.size());
  entry[11] = attr::kVolume;
  const DosDateTime stamp = dos_stamp_from_time(int64_t(::time(nullptr)));
  put16(entry + 22, stamp.time);
  put16(entry + 24, stamp.date);
}

// The image opened for writing, or an error as format_image gives it. A block device is a
// real drive, opened only through its guards (platform/fat/diskette_device.h).
int open_for_writing(const std::string& image, int& fd, bool create) {
  struct stat st;
  if (::stat(image.c_str(), &st) == 0) {
    if (S_ISBLK(st.st_mode)) {
      bool writable = false;
      if (int e = open_device(image, fd, writable)) return e;
      if (!writable) {
        ::close(fd);
        fd = -1;
        return err::kWriteProtected;
      }
      return err::kOk;
    }
    if (!S_ISREG(st.st_mode)) return err::kNotReady;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return err::kWriteProtected;
  } else if (!create) {
    return err::kNotReady;
  }
  fd = ::open(image.c_str(), O_RDWR | (create ? O_CREAT : 0) | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EROFS || errno == EACCES ? err::kWriteProtected : err::kNotReady;
  return err::kOk;
}

// Closes the image; what a real drive was given reaches the diskette first.
struct Closer {
  int fd;
  bool device;
  ~Closer() {
    if (fd < 0) return;
    if (device) flush_device(fd);
    ::close(fd);
  }
};

}  // namespace

bool valid_label(const std::string& label) {
  if (label.size() > 11) return false;
  for (unsigned char c : label)
    if (c == '.' || (c != ' ' && names::forbidden_char(c))) return false;
  return true;
}

uint32_t serial_for_now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tm {};
  time_t t = tv.tv_sec;
  localtime_r(&t, &tm);
  const uint32_t month_day = uint32_t((tm.tm_mon + 1) << 8 | tm.tm_mday);
  const uint32_t seconds = uint32_t(tm.tm_sec << 8 | int(tv.tv_usec / 10000));
  const uint32_t hour_minute = uint32_t(tm.tm_hour << 8 | tm.tm_min);
  const uint32_t year = uint32_t(tm.tm_year + 1900);
  return ((month_day + seconds) & 0xFFFF) << 16 | ((hour_minute + year) & 0xFFFF);
}

int format_image(const std::string& image, const FormatOptions& options, FormatResult& result) {
  result = FormatResult{};
  if (!valid_label(options.label)) return err::kInvalidFunction;
  const std::string label = names::upper(options.label);

  // The geometry of the 1.44 MB disk.
  constexpr uint32_t kReserved = 1, kFats = 2;
  constexpr uint32_t kRootStart = kReserved + kFats * kDisketteFatSectors;
  constexpr uint32_t kRootSectors = kDisketteRootEntries * kDirEntrySize / kSectorSize;
  constexpr uint32_t kDataStart = kRootStart + kRootSectors;
  constexpr uint32_t kClusters = kDisketteSectors - kDataStart;
  for (uint32_t s : options.bad_sectors)
    if (s < kDataStart) return err::kGeneralFailure;

  std::set<uint32_t> bad_sectors = options.bad_sectors;
  const bool device = is_block_device(image);
  if (device) {
    // A real diskette: every sector is written and read back, and those that fail become bad
    // clusters; one in the system area makes the disk unusable.
    std::set<uint32_t> failed;
    if (int e = blank_device(image, kDisketteSectors, failed)) return e;
    for (uint32_t s : failed) {
      if (s < kDataStart) return err::kGeneralFailure;
      bad_sectors.insert(s);
    }
  }
  int fd = -1;
  if (int e = open_for_writing(image, fd, true)) return e;
  Closer closer{fd, device};

  // Everything goes: the image becomes 1474560 zero bytes (a sparse file where the host allows).
  if (!device && (ftruncate(fd, 0) != 0 || ftruncate(fd, off_t(kDisketteBytes)) != 0)) return err::kWriteFault;

  const uint32_t serial = options.serial ? options.serial : serial_for_now();
  uint8_t boot[kSectorSize] = {};
  boot[0] = 0xEB, boot[1] = uint8_t(kBootCodeAt - 2), boot[2] = 0x90;
  std::memcpy(boot + 3, "SMALLPC ", 8);
  put16(boot + 11, kSectorSize);
  boot[13] = 1;
  put16(boot + 14, kReserved);
  boot[16] = kFats;
  put16(boot + 17, kDisketteRootEntries);
  put16(boot + 19, kDisketteSectors);
  boot[21] = kDisketteMedia;
  put16(boot + 22, kDisketteFatSectors);
  put16(boot + 24, kDisketteSectorsPerTrack);
  put16(boot + 26, kDisketteHeads);
  boot[38] = 0x29;
  put32(boot + 39, serial);
  const std::string boot_label = label.empty() ? "NO NAME" : label;
  std::memset(boot + 43, ' ', 11);
  std::memcpy(boot + 43, boot_label.data(), boot_label.size());
  std::memcpy(boot + 54, "FAT12   ", 8);
  std::memcpy(boot + kBootCodeAt, kBootCode, sizeof kBootCode);
  put16(boot + kBootCodeAt + 12, 0x7C00 + kBootCodeAt + sizeof kBootCode);
  std::memcpy(boot + kBootCodeAt + sizeof kBootCode, kBootMessage, sizeof kBootMessage);
  boot[510] = 0x55, boot[511] = 0xAA;
  if (int e = write_all(fd, 0, boot, kSectorSize)) return e;

  std::vector<uint8_t> fat(size_t(kDisketteFatSectors) * kSectorSize, 0);
  auto set = [&](uint32_t c, uint16_t v) {
    const size_t at = size_t(c) * 3 / 2;
    if (c & 1) {
      fat[at] = uint8_t((fat[at] & 0x0F) | (v & 0x0F) << 4);
      fat[at + 1] = uint8_t(v >> 4);
    } else {
      fat[at] = uint8_t(v);
      fat[at + 1] = uint8_t((fat[at + 1] & 0xF0) | (v >> 8 & 0x0F));
    }
  };
  set(0, 0xF00 | kDisketteMedia);
  set(1, kEndOfChain);
  uint32_t bad_clusters = 0;
  for (uint32_t s : bad_sectors) {
    if (s >= kDisketteSectors) continue;
    const uint32_t c = s - kDataStart + 2;  // one sector a cluster
    set(c, kBad);
    ++bad_clusters;
  }
  for (uint32_t copy = 0; copy < kFats; ++copy)
    if (int e = write_all(fd, uint64_t(kReserved + copy * kDisketteFatSectors) * kSectorSize, fat.data(), fat.size()))
      return e;

  if (!label.empty()) {
    uint8_t entry[kDirEntrySize];
    label_entry(label, entry);
    if (int e = write_all(fd, uint64_t(kRootStart) * kSectorSize, entry, kDirEntrySize)) return e;
  }

  if (device && ::fsync(fd) != 0) return err::kWriteFault;
  result.serial = serial;
  result.total_bytes = uint64_t(kClusters) * kSectorSize;
  result.bad_bytes = uint64_t(bad_clusters) * kSectorSize;
  result.free_bytes = result.total_bytes - result.bad_bytes;
  return err::kOk;
}

int write_label(const std::string& image, const std::string& label_text) {
  if (!valid_label(label_text)) return err::kInvalidFunction;
  const std::string label = names::upper(label_text);
  if (label.empty()) return err::kOk;
  int fd = -1;
  if (int e = open_for_writing(image, fd, false)) return e;
  Closer closer{fd, is_block_device(image)};
  constexpr uint32_t kRootStart = 1 + 2 * kDisketteFatSectors;
  constexpr size_t kRootBytes = size_t(kDisketteRootEntries) * kDirEntrySize;
  std::vector<uint8_t> root(kRootBytes);
  if (::pread(fd, root.data(), kRootBytes, off_t(kRootStart) * kSectorSize) != ssize_t(kRootBytes))
    return err::kReadFault;
  // The label's entry replaces an earlier label, or takes the first free slot.
  size_t slot = kRootBytes;
  for (size_t at = 0; at < kRootBytes; at += kDirEntrySize) {
    const uint8_t first = root[at], attributes = root[at + 11];
    const bool free = first == 0x00 || first == 0xE5;
    // (0Fh marks a piece of a long name, which carries the label bit too)
    const bool label_entry_here = !free && (attributes & attr::kVolume) && attributes != 0x0F;
    if (label_entry_here || (free && slot == kRootBytes)) slot = at;
    if (label_entry_here || first == 0x00) break;
  }
  if (slot == kRootBytes) return err::kAccessDenied;  // the root directory is full
  uint8_t entry[kDirEntrySize];
  label_entry(label, entry);
  if (int e = write_all(fd, uint64_t(kRootStart) * kSectorSize + slot, entry, kDirEntrySize)) return e;
  uint8_t boot_label[11];
  std::memset(boot_label, ' ', 11);
  std::memcpy(boot_label, label.data(), label.size());
  if (int e = write_all(fd, 43, boot_label, 11)) return e;
  if (closer.device && ::fsync(fd) != 0) return err::kWriteFault;
  return err::kOk;
}

}  // namespace pc::fat
