#include "platform/fat/fat_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/fat/diskette_device.h"
#include "platform/fat/fat_format.h"

namespace pc::fat {

bool parse_boot_sector(const uint8_t* b, Geometry& g) {
  g = Geometry{};
  if (!(b[0] == 0xEB || b[0] == 0xE9)) return false;
  if (get16(b + 11) != kSectorSize) return false;
  g.sectors_per_cluster = b[13];
  g.reserved_sectors = get16(b + 14);
  g.fat_count = b[16];
  g.root_entries = get16(b + 17);
  g.total_sectors = get16(b + 19);
  if (g.total_sectors == 0) g.total_sectors = get32(b + 32);
  g.media = b[21];
  g.fat_sectors = get16(b + 22);
  const uint32_t spc = g.sectors_per_cluster;
  if (spc == 0 || (spc & (spc - 1)) != 0) return false;
  if (g.reserved_sectors == 0 || g.fat_count == 0 || g.fat_count > 4 || g.root_entries == 0 || g.fat_sectors == 0)
    return false;
  if (g.media < 0xF0 || (g.media > 0xF0 && g.media < 0xF8)) return false;
  g.fat_start = g.reserved_sectors;
  g.root_start = g.fat_start + g.fat_count * g.fat_sectors;
  g.root_sectors = (g.root_entries * kDirEntrySize + kSectorSize - 1) / kSectorSize;
  g.data_start = g.root_start + g.root_sectors;
  if (g.total_sectors <= g.data_start) return false;
  g.clusters = (g.total_sectors - g.data_start) / spc;
  if (g.clusters == 0 || g.clusters > kMaxFat12Clusters) return false;
  // The FAT must number every cluster (12 bits each, entries 0 and 1 included).
  if (uint64_t(g.fat_sectors) * kSectorSize * 2 / 3 < g.clusters + 2) return false;
  if (b[38] == 0x29) {
    g.has_serial = true;
    g.serial = get32(b + 39);
  }
  return true;
}

std::string to_entry_name(const std::string& name) {
  std::string out(11, ' ');
  const auto dot = name.rfind('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (size_t i = 0; i < base.size() && i < 8; ++i) out[i] = base[i];
  for (size_t i = 0; i < ext.size() && i < 3; ++i) out[8 + i] = ext[i];
  if (uint8_t(out[0]) == 0xE5) out[0] = char(0x05);
  return names::upper(out);
}

std::string from_entry_name(const uint8_t* bytes) {
  std::string base(reinterpret_cast<const char*>(bytes), 8);
  std::string ext(reinterpret_cast<const char*>(bytes) + 8, 3);
  if (uint8_t(base[0]) == 0x05) base[0] = char(0xE5);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext.empty() ? base : base + "." + ext;
}

namespace {

constexpr uint8_t kLongNamePiece = 0x0F;
constexpr uint32_t kEntriesPerSector = kSectorSize / kDirEntrySize;
constexpr uint32_t kMaxFileSize = 0xFFFFFFFFu;

DosDateTime now_stamp() { return dos_stamp_from_time(int64_t(::time(nullptr))); }

}  // namespace

// An image file opened for one operation or for the life of a file handle. load() reads the
// boot sector and the first FAT; every change to the FAT is written to all copies by flush().
class Image {
 public:
  ~Image() {
    if (fd_ < 0) return;
    // A diskette in a real drive holds what was written once the operation returns, so that
    // the operator may take it out.
    if (device_ && wrote_) flush_device(fd_);
    ::close(fd_);
  }

  static int open(const Disk& disk, std::shared_ptr<Image>& out) {
    auto img = std::make_shared<Image>();
    struct stat st;
    if (::stat(disk.image.c_str(), &st) != 0) return err::kNotReady;
    if (disk.device) {
      if (!S_ISBLK(st.st_mode)) return err::kNotReady;
      // A real drive (platform/fat/diskette_device.h): looked at again on every operation.
      bool writable = false;
      if (int e = open_device(disk.image, img->fd_, writable)) return e;
      img->device_ = true;
      img->read_write_ = writable;
    } else {
      if (!S_ISREG(st.st_mode)) return err::kNotReady;
      img->fd_ = ::open(disk.image.c_str(), O_RDWR | O_CLOEXEC);
      img->read_write_ = img->fd_ >= 0;
      if (img->fd_ < 0) img->fd_ = ::open(disk.image.c_str(), O_RDONLY | O_CLOEXEC);
      if (img->fd_ < 0) return err::kNotReady;
    }
    img->bad_ = disk.bad_sectors;
    out = std::move(img);
    return err::kOk;
  }

  int load() {
    if (device_) {
      // The write-protect tab of a real diskette, and whether one is in the drive at all.
      bool writable = false;
      if (int e = check_device(fd_, writable)) return e;
      writable_ = writable;
      sectors_ = kDisketteSectors;
    } else {
      struct stat st;
      if (fstat(fd_, &st) != 0) return err::kNotReady;
      // The write-protect tab: the file's permission bits, looked at on every operation.
      writable_ = read_write_ && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
      sectors_ = uint64_t(st.st_size) / kSectorSize;
    }
    uint8_t boot[kSectorSize];
    if (sectors_ == 0) return err::kGeneralFailure;
    if (int e = read_sector(0, boot)) return e;
    if (!parse_boot_sector(boot, g_)) return err::kGeneralFailure;
    fat_.assign(size_t(g_.fat_sectors) * kSectorSize, 0);
    uint32_t moved = 0;
    if (int e = read_sectors(g_.fat_start, fat_.data(), g_.fat_sectors, moved)) return e;
    fat_dirty_ = false;
    return err::kOk;
  }

  const Geometry& geometry() const { return g_; }
  bool writable() const { return writable_; }

  int read_sector(uint64_t s, uint8_t* buf) {
    if (s >= sectors_) return kSectorNotFound;
    if (bad_.count(uint32_t(s))) return kDataError;
    size_t done = 0;
    while (done < kSectorSize) {
      ssize_t n = ::pread(fd_, buf + done, kSectorSize - done, off_t(s * kSectorSize + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n == 0 ? kSectorNotFound : err::kReadFault;
      done += size_t(n);
    }
    return err::kOk;
  }

  int write_sector(uint64_t s, const uint8_t* buf) {
    if (!writable_) return err::kWriteProtected;
    if (s >= sectors_) return kSectorNotFound;
    if (bad_.count(uint32_t(s))) return err::kWriteFault;
    wrote_ = true;
    size_t done = 0;
    while (done < kSectorSize) {
      ssize_t n = ::pwrite(fd_, buf + done, kSectorSize - done, off_t(s * kSectorSize + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return err::kWriteFault;
      done += size_t(n);
    }
    return err::kOk;
  }

  // Sectors s .. s + count - 1 in one transfer, as far as they are sound: `moved` tells how
  // many came or went before the first bad or missing one, whose error is returned.
  int read_sectors(uint64_t s, uint8_t* buf, uint32_t count, uint32_t& moved) {
    return transfer(s, buf, count, moved, false);
  }
  int write_sectors(uint64_t s, const uint8_t* buf, uint32_t count, uint32_t& moved) {
    if (!writable_) return moved = 0, err::kWriteProtected;
    wrote_ = true;
    return transfer(s, const_cast<uint8_t*>(buf), count, moved, true);
  }

  // FAT entry of a cluster (0 .. clusters + 1).
  uint16_t entry(uint32_t c) const {
    const size_t at = size_t(c) * 3 / 2;
    if (at + 1 >= fat_.size()) return kBad;
    const uint16_t w = uint16_t(fat_[at] | fat_[at + 1] << 8);
    return (c & 1) ? uint16_t(w >> 4) : uint16_t(w & 0xFFF);
  }
  void set_entry(uint32_t c, uint16_t v) {
    const size_t at = size_t(c) * 3 / 2;
    if (at + 1 >= fat_.size()) return;
    if (c & 1) {
      fat_[at] = uint8_t((fat_[at] & 0x0F) | (v & 0x0F) << 4);
      fat_[at + 1] = uint8_t(v >> 4);
    } else {
      fat_[at] = uint8_t(v);
      fat_[at + 1] = uint8_t((fat_[at + 1] & 0xF0) | (v >> 8 & 0x0F));
    }
    fat_dirty_ = true;
  }
  bool valid_cluster(uint32_t c) const { return c >= 2 && c < g_.clusters + 2; }

  // The clusters of a chain from `first`. `intact` tells whether it ended with an end mark
  // (an empty chain, first == 0, is intact); a chain that leaves the disk, meets a free or bad
  // cluster or loops ends there with intact false.
  void chain(uint32_t first, std::vector<uint32_t>& out, bool& intact) const {
    out.clear();
    intact = true;
    if (first == 0) return;
    std::vector<bool> seen(g_.clusters + 2, false);
    uint32_t c = first;
    for (;;) {
      if (!valid_cluster(c) || seen[c]) {
        intact = false;
        return;
      }
      seen[c] = true;
      out.push_back(c);
      const uint16_t next = entry(c);
      if (next >= 0xFF8) return;
      if (next == kFree || next == kBad) {
        intact = false;
        return;
      }
      c = next;
    }
  }

  uint32_t free_clusters() const {
    uint32_t n = 0;
    for (uint32_t c = 2; c < g_.clusters + 2; ++c) n += entry(c) == kFree;
    return n;
  }

  // Takes up to `count` free clusters, chained one to the next and ended; the first one is
  // linked after `last` (0 for a new chain). Returns the clusters taken.
  std::vector<uint32_t> allocate(uint32_t count, uint32_t last) {
    std::vector<uint32_t> got;
    for (uint32_t c = 2; c < g_.clusters + 2 && got.size() < count; ++c)
      if (entry(c) == kFree) got.push_back(c);
    for (size_t i = 0; i < got.size(); ++i) set_entry(got[i], i + 1 < got.size() ? uint16_t(got[i + 1]) : kEndOfChain);
    if (!got.empty() && last != 0) set_entry(last, uint16_t(got[0]));
    return got;
  }

  void free_chain(const std::vector<uint32_t>& clusters) {
    for (uint32_t c : clusters) set_entry(c, kFree);
  }

  int flush() {
    if (!fat_dirty_) return err::kOk;
    if (!writable_) return err::kWriteProtected;
    for (uint32_t copy = 0; copy < g_.fat_count; ++copy) {
      uint32_t moved = 0;
      if (int e = write_sectors(g_.fat_start + copy * g_.fat_sectors, fat_.data(), g_.fat_sectors, moved)) return e;
    }
    fat_dirty_ = false;
    return err::kOk;
  }

  int zero_cluster(uint32_t c) {
    uint8_t zero[kSectorSize] = {};
    for (uint32_t i = 0; i < g_.sectors_per_cluster; ++i)
      if (int e = write_sector(g_.first_sector(c) + i, zero)) return e;
    return err::kOk;
  }

 private:
  int transfer(uint64_t s, uint8_t* buf, uint32_t count, uint32_t& moved, bool out) {
    moved = 0;
    // The sound sectors ahead of the first bad one, or of the disk's end.
    uint64_t sound = s >= sectors_ ? 0 : std::min<uint64_t>(count, sectors_ - s);
    const auto bad = bad_.lower_bound(uint32_t(std::min<uint64_t>(s, UINT32_MAX)));
    if (bad != bad_.end() && *bad < s + sound) sound = *bad - s;
    const size_t bytes = size_t(sound) * kSectorSize;
    size_t done = 0;
    while (done < bytes) {
      const ssize_t n = out ? ::pwrite(fd_, buf + done, bytes - done, off_t(s * kSectorSize + done))
                            : ::pread(fd_, buf + done, bytes - done, off_t(s * kSectorSize + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        moved = uint32_t(done / kSectorSize);
        if (out) return err::kWriteFault;
        return n == 0 ? kSectorNotFound : err::kReadFault;
      }
      done += size_t(n);
    }
    moved = uint32_t(sound);
    if (sound == count) return err::kOk;
    // Stopped by the sector after the sound ones: its own error.
    uint8_t probe[kSectorSize];
    return out ? write_sector(s + sound, buf + bytes) : read_sector(s + sound, probe);
  }

  int fd_ = -1;
  bool device_ = false;      // a real drive rather than an image file
  bool wrote_ = false;       // something was written through this handle
  bool read_write_ = false;  // the file is open for writing
  bool writable_ = false;
  uint64_t sectors_ = 0;
  std::set<uint32_t> bad_;
  Geometry g_;
  std::vector<uint8_t> fat_;
  bool fat_dirty_ = false;
};

namespace {


// A directory: the root area or a cluster chain, as a list of its sectors.
struct Directory {
  bool root = true;
  uint32_t cluster = 0;  // first cluster of a subdirectory
  std::vector<uint32_t> sectors;
  std::vector<uint32_t> clusters;
  bool intact = true;

  uint32_t slots() const { return uint32_t(sectors.size()) * kEntriesPerSector; }
};

// A directory entry read from its place.
struct Entry {
  uint32_t index = 0;  // position in its directory
  uint8_t raw[kDirEntrySize] = {};

  uint8_t attributes() const { return raw[11]; }
  bool is_directory() const { return raw[11] & attr::kDirectory; }
  uint32_t first_cluster() const { return get16(raw + 26); }
  uint32_t size() const { return get32(raw + 28); }
  DosDateTime stamp() const { return DosDateTime{get16(raw + 24), get16(raw + 22)}; }
  void set_stamp(const DosDateTime& s) {
    put16(raw + 22, s.time);
    put16(raw + 24, s.date);
  }
};

FindEntry find_entry_of(const Entry& e) {
  FindEntry f;
  f.name = names::upper(from_entry_name(e.raw));
  f.attributes = e.attributes() & 0x3F;
  f.size = e.is_directory() ? 0 : e.size();
  f.stamp = e.stamp();
  return f;
}

// Whether an entry holds a file or directory (not free, deleted, a label or a long-name piece).
bool ordinary(const uint8_t* raw) {
  return raw[0] != 0 && raw[0] != 0xE5 && raw[11] != kLongNamePiece && !(raw[11] & attr::kVolume);
}
bool dot_entry(const uint8_t* raw) { return raw[0] == '.'; }

// One operation on one image: resolves paths and reads and writes directories.
class Session {
 public:
  explicit Session(std::shared_ptr<Image> img) : img_(std::move(img)) {}
  Image& image() { return *img_; }
  std::shared_ptr<Image> shared() { return img_; }
  const Geometry& g() const { return img_->geometry(); }

  Directory root() {
    Directory d;
    for (uint32_t i = 0; i < g().root_sectors; ++i) d.sectors.push_back(g().root_start + i);
    return d;
  }
  Directory subdirectory(uint32_t cluster) {
    if (cluster == 0) return root();  // ".." of a directory in the root
    Directory d;
    d.root = false;
    d.cluster = cluster;
    img_->chain(cluster, d.clusters, d.intact);
    for (uint32_t c : d.clusters)
      for (uint32_t i = 0; i < g().sectors_per_cluster; ++i) d.sectors.push_back(g().first_sector(c) + i);
    return d;
  }

  int read_entry(const Directory& d, uint32_t index, Entry& e) {
    uint8_t sector[kSectorSize];
    if (int r = img_->read_sector(d.sectors[index / kEntriesPerSector], sector)) return r;
    e.index = index;
    std::memcpy(e.raw, sector + (index % kEntriesPerSector) * kDirEntrySize, kDirEntrySize);
    return err::kOk;
  }
  int write_entry(const Directory& d, const Entry& e) {
    uint8_t sector[kSectorSize];
    const uint32_t s = d.sectors[e.index / kEntriesPerSector];
    if (int r = img_->read_sector(s, sector)) return r;
    std::memcpy(sector + (e.index % kEntriesPerSector) * kDirEntrySize, e.raw, kDirEntrySize);
    return img_->write_sector(s, sector);
  }

  // Calls fn(entry) for each used entry up to the end mark; fn returns true to stop.
  template <typename Fn>
  int scan(const Directory& d, Fn fn) {
    uint8_t sector[kSectorSize];
    for (size_t si = 0; si < d.sectors.size(); ++si) {
      if (int r = img_->read_sector(d.sectors[si], sector)) return r;
      for (uint32_t i = 0; i < kEntriesPerSector; ++i) {
        Entry e;
        e.index = uint32_t(si * kEntriesPerSector + i);
        std::memcpy(e.raw, sector + i * kDirEntrySize, kDirEntrySize);
        if (e.raw[0] == 0) return err::kOk;
        if (fn(e)) return err::kOk;
      }
    }
    return err::kOk;
  }

  // Finds a file or directory by its DOS name; kFileNotFound when there is none.
  int find(const Directory& d, const std::string& name, Entry& found) {
    const std::string wanted = to_entry_name(name);
    bool hit = false;
    int r = scan(d, [&](const Entry& e) {
      if (!ordinary(e.raw) || dot_entry(e.raw)) return false;
      if (names::upper(std::string(reinterpret_cast<const char*>(e.raw), 11)) != wanted) return false;
      found = e;
      hit = true;
      return true;
    });
    if (r) return r;
    return hit ? err::kOk : err::kFileNotFound;
  }

  // The directory `comps` names; kPathNotFound when a part is missing or no directory.
  int directory(const Components& comps, size_t count, Directory& d) {
    d = root();
    for (size_t i = 0; i < count; ++i) {
      Entry e;
      const int r = find(d, comps[i], e);
      if (r == err::kFileNotFound || (r == err::kOk && !e.is_directory())) return err::kPathNotFound;
      if (r) return r;
      d = subdirectory(e.first_cluster());
    }
    return err::kOk;
  }

  // The parent directory of a path and the entry of its last part.
  int locate(const Components& path, Directory& parent, Entry& e) {
    if (int r = directory(path, path.size() - 1, parent)) return r;
    return find(parent, path.back(), e);
  }

  // A free entry of a directory, which grows by a cluster when it has none; kAccessDenied
  // when the root is full or the disk has no room.
  int free_slot(Directory& d, uint32_t& index) {
    bool hit = false;
    bool at_end = false;
    int r = scan(d, [&](const Entry& e) {
      if (e.raw[0] != 0xE5) return false;
      index = e.index;
      hit = true;
      return true;
    });
    if (r) return r;
    if (!hit) {
      // The end mark, when the directory has one: the first entry whose name starts with 0.
      uint8_t sector[kSectorSize];
      for (size_t si = 0; si < d.sectors.size() && !hit; ++si) {
        if (int e = img_->read_sector(d.sectors[si], sector)) return e;
        for (uint32_t i = 0; i < kEntriesPerSector; ++i)
          if (sector[i * kDirEntrySize] == 0) {
            index = uint32_t(si * kEntriesPerSector + i);
            hit = at_end = true;
            break;
          }
      }
    }
    if (hit) {
      // Entries after the end mark must stay unused: clear the next one if it is not.
      if (at_end && index + 1 < d.slots()) {
        Entry next;
        if (int e = read_entry(d, index + 1, next)) return e;
        if (next.raw[0] != 0) {
          std::memset(next.raw, 0, kDirEntrySize);
          if (int e = write_entry(d, next)) return e;
        }
      }
      return err::kOk;
    }
    if (d.root) return err::kAccessDenied;
    if (!d.intact || d.clusters.empty()) return err::kGeneralFailure;
    const auto got = img_->allocate(1, d.clusters.back());
    if (got.empty()) return err::kAccessDenied;
    if (int e = img_->zero_cluster(got[0])) return e;
    if (int e = img_->flush()) return e;
    index = d.slots();
    d.clusters.push_back(got[0]);
    for (uint32_t i = 0; i < g().sectors_per_cluster; ++i) d.sectors.push_back(g().first_sector(got[0]) + i);
    return err::kOk;
  }

  // Marks an entry deleted, with the long-name pieces other systems put before it.
  int erase(const Directory& d, Entry e) {
    e.raw[0] = 0xE5;
    if (int r = write_entry(d, e)) return r;
    return erase_long_name(d, e.index);
  }
  int erase_long_name(const Directory& d, uint32_t index) {
    while (index > 0) {
      Entry before;
      if (int r = read_entry(d, --index, before)) return r;
      if (before.raw[11] != kLongNamePiece || before.raw[0] == 0xE5 || before.raw[0] == 0) break;
      before.raw[0] = 0xE5;
      if (int r = write_entry(d, before)) return r;
    }
    return err::kOk;
  }

 private:
  std::shared_ptr<Image> img_;
};

// A file opened through a handle. It keeps the image open and the place of its directory
// entry; each call reads the disk's state afresh.
class FatFile : public OpenFile {
 public:
  FatFile(std::shared_ptr<Image> img, Directory dir, const Entry& e, OpenMode mode)
      : img_(std::move(img)), dir_(std::move(dir)), index_(e.index), mode_(mode) {
    std::memcpy(name_, e.raw, 11);
  }

  // How many whole sectors from file position `from` (sector-aligned, at disk sector `first`)
  // up to `to` follow one another on the disk: the cluster chain may jump.
  uint32_t sector_run(const std::vector<uint32_t>& clusters, uint64_t from, uint64_t to, uint64_t first) const {
    const Geometry& g = img_->geometry();
    uint32_t run = 1;
    for (uint64_t p = from + kSectorSize; p < to && to - p >= kSectorSize; p += kSectorSize, ++run) {
      const uint64_t ci = p / g.cluster_bytes();
      if (ci >= clusters.size() || g.first_sector(clusters[ci]) + (p % g.cluster_bytes()) / kSectorSize != first + run)
        break;
    }
    return run;
  }

  int read(void* buffer, size_t count, size_t& done) override {
    done = 0;
    if (mode_ == OpenMode::kWrite) return err::kAccessDenied;
    Entry e;
    if (int r = begin(e)) return r;
    const uint32_t size = e.size();
    if (position_ >= size || count == 0) return err::kOk;
    const uint64_t want = std::min<uint64_t>(count, size - position_);
    std::vector<uint32_t> clusters;
    bool intact;
    img_->chain(e.first_cluster(), clusters, intact);
    const Geometry& g = img_->geometry();
    uint8_t sector[kSectorSize];
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < want) {
      const uint64_t at = position_;
      const uint64_t ci = at / g.cluster_bytes();
      if (ci >= clusters.size()) break;  // the chain ends before the size: the file ends here
      const uint32_t within = uint32_t(at % g.cluster_bytes());
      const uint64_t s = g.first_sector(clusters[ci]) + within / kSectorSize;
      if (within % kSectorSize == 0 && want - done >= kSectorSize) {
        // Whole sectors that lie one after another on the disk: one transfer.
        const uint32_t run = sector_run(clusters, position_, position_ + (want - done), s);
        uint32_t moved = 0;
        const int r = img_->read_sectors(s, out + done, run, moved);
        done += size_t(moved) * kSectorSize;
        position_ += uint64_t(moved) * kSectorSize;
        if (r) return r;
        continue;
      }
      if (int r = img_->read_sector(s, sector)) return r;
      const uint32_t off = within % kSectorSize;
      const size_t n = size_t(std::min<uint64_t>(kSectorSize - off, want - done));
      std::memcpy(out + done, sector + off, n);
      done += n;
      position_ += n;
    }
    return err::kOk;
  }

  int write(const void* buffer, size_t count, size_t& done) override {
    done = 0;
    if (mode_ == OpenMode::kRead) return err::kAccessDenied;
    Entry e;
    if (int r = begin(e)) return r;
    if (!img_->writable()) return err::kWriteProtected;
    if (count == 0) return set_length(e, position_);
    const uint64_t end = std::min<uint64_t>(position_ + count, kMaxFileSize);
    if (end <= position_) return err::kOk;
    uint64_t reached;
    if (int r = reserve(e, end, reached)) return r;
    // What fits: the disk may have run full before `end`.
    const uint64_t stop = std::min(end, reached);
    const Geometry& g = img_->geometry();
    std::vector<uint32_t> clusters;
    bool intact;
    img_->chain(e.first_cluster(), clusters, intact);
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint8_t sector[kSectorSize];
    int result = err::kOk;
    while (position_ < stop) {
      const uint64_t ci = position_ / g.cluster_bytes();
      const uint32_t within = uint32_t(position_ % g.cluster_bytes());
      const uint64_t s = g.first_sector(clusters[ci]) + within / kSectorSize;
      const uint32_t off = within % kSectorSize;
      if (off == 0 && stop - position_ >= kSectorSize) {
        // Whole sectors that lie one after another on the disk: one transfer.
        const uint32_t run = sector_run(clusters, position_, stop, s);
        uint32_t moved = 0;
        result = img_->write_sectors(s, in + done, run, moved);
        done += size_t(moved) * kSectorSize;
        position_ += uint64_t(moved) * kSectorSize;
        if (result) break;
        continue;
      }
      const size_t n = size_t(std::min<uint64_t>(kSectorSize - off, stop - position_));
      if (n < kSectorSize) {
        if ((result = img_->read_sector(s, sector))) break;
      }
      std::memcpy(sector + off, in + done, n);
      if ((result = img_->write_sector(s, sector))) break;
      done += n;
      position_ += n;
    }
    // The size covers what was written, and a gap the disk found room for (never more than
    // the chain holds, so a write refused for want of room leaves a sound file).
    const uint64_t size = std::max<uint64_t>(e.size(), std::min(position_, reached));
    put32(e.raw + 28, uint32_t(size));
    if (int r = finish(e)) return result ? result : r;
    return result;
  }

  int seek(int64_t offset, Seek whence, int64_t& position) override {
    int64_t base = 0;
    if (whence == Seek::kCur) base = int64_t(position_);
    if (whence == Seek::kEnd) {
      Entry e;
      if (int r = begin(e)) return r;
      base = e.size();
    }
    const int64_t at = base + offset;
    if (at < 0 || at > int64_t(kMaxFileSize)) return err::kInvalidFunction;
    position_ = uint64_t(at);
    position = at;
    return err::kOk;
  }

  int get_time(DosDateTime& stamp) override {
    Entry e;
    if (int r = begin(e)) return r;
    stamp = e.stamp();
    return err::kOk;
  }

  int set_time(const DosDateTime& stamp) override {
    Entry e;
    if (int r = begin(e)) return r;
    if (!img_->writable()) return err::kWriteProtected;
    e.set_stamp(stamp);
    time_fixed_ = true;
    return Session(img_).write_entry(dir_, e);
  }

 private:
  // Reads the disk's state and this file's entry; the entry must still be this file's.
  int begin(Entry& e) {
    if (int r = img_->load()) return r;
    if (index_ >= dir_.slots()) return err::kInvalidHandle;
    if (int r = Session(img_).read_entry(dir_, index_, e)) return r;
    if (std::memcmp(e.raw, name_, 11) != 0 || !ordinary(e.raw)) return err::kInvalidHandle;
    return err::kOk;
  }

  // Writes the FAT and then the entry, stamped with the time of the write.
  int finish(Entry& e) {
    if (int r = img_->flush()) return r;
    if (!time_fixed_) e.set_stamp(now_stamp());
    e.raw[11] |= attr::kArchive;
    return Session(img_).write_entry(dir_, e);
  }

  // Makes the chain long enough for `end` bytes (zeroing what lies between the old size and
  // the write); `reached` is how far it got when the disk ran full.
  int reserve(Entry& e, uint64_t end, uint64_t& reached) {
    const Geometry& g = img_->geometry();
    std::vector<uint32_t> clusters;
    bool intact;
    img_->chain(e.first_cluster(), clusters, intact);
    const uint64_t have = clusters.size();
    const uint64_t need_for_size = (uint64_t(e.size()) + g.cluster_bytes() - 1) / g.cluster_bytes();
    const uint64_t need = (end + g.cluster_bytes() - 1) / g.cluster_bytes();
    reached = have * g.cluster_bytes();
    if (need <= have) return fill_gap(e, clusters, end);
    if (!intact || have < need_for_size) return err::kGeneralFailure;  // a damaged chain is not extended
    const auto got = img_->allocate(uint32_t(need - have), clusters.empty() ? 0 : clusters.back());
    if (!got.empty() && clusters.empty()) put16(e.raw + 26, got[0]);
    clusters.insert(clusters.end(), got.begin(), got.end());
    reached = uint64_t(clusters.size()) * g.cluster_bytes();
    return fill_gap(e, clusters, std::min(end, reached));
  }

  // Zeroes the bytes between the file's size and the current position (a write after a seek
  // beyond the end), up to `limit`.
  int fill_gap(const Entry& e, const std::vector<uint32_t>& clusters, uint64_t limit) {
    const Geometry& g = img_->geometry();
    uint64_t at = e.size();
    const uint64_t stop = std::min<uint64_t>(position_, limit);
    uint8_t sector[kSectorSize];
    while (at < stop) {
      const uint64_t ci = at / g.cluster_bytes();
      const uint32_t within = uint32_t(at % g.cluster_bytes());
      const uint64_t s = g.first_sector(clusters[ci]) + within / kSectorSize;
      const uint32_t off = within % kSectorSize;
      const size_t n = size_t(std::min<uint64_t>(kSectorSize - off, stop - at));
      if (off != 0 || n < kSectorSize) {
        if (int r = img_->read_sector(s, sector)) return r;
      }
      std::memset(sector + off, 0, n);
      if (int r = img_->write_sector(s, sector)) return r;
      at += n;
    }
    return err::kOk;
  }

  // Cuts or extends the file to `length` bytes (a write of no bytes).
  int set_length(Entry& e, uint64_t length) {
    const Geometry& g = img_->geometry();
    if (length > e.size()) {
      uint64_t reached;
      if (int r = reserve(e, length, reached)) return r;
      put32(e.raw + 28, uint32_t(std::min(length, reached)));
      return finish(e);
    }
    std::vector<uint32_t> clusters;
    bool intact;
    img_->chain(e.first_cluster(), clusters, intact);
    const uint64_t keep = (length + g.cluster_bytes() - 1) / g.cluster_bytes();
    if (keep < clusters.size()) {
      img_->free_chain(std::vector<uint32_t>(clusters.begin() + long(keep), clusters.end()));
      if (keep == 0)
        put16(e.raw + 26, 0);
      else
        img_->set_entry(clusters[keep - 1], kEndOfChain);
    }
    put32(e.raw + 28, uint32_t(length));
    return finish(e);
  }

  std::shared_ptr<Image> img_;
  Directory dir_;
  uint32_t index_;
  uint8_t name_[11];
  OpenMode mode_;
  uint64_t position_ = 0;
  bool time_fixed_ = false;
};

// A volume over one image file for good.
class ImageVolume : public FatVolume {
 public:
  ImageVolume(std::string image, std::set<uint32_t> bad) {
    disk_.image = std::move(image);
    disk_.bad_sectors = std::move(bad);
  }

 protected:
  int current_disk(Disk& disk) const override {
    disk = disk_;
    return err::kOk;
  }

 private:
  Disk disk_;
};

}  // namespace

int FatVolume::load_disk(std::shared_ptr<Image>& img) const {
  Disk disk;
  if (int r = current_disk(disk)) return r;
  if (int r = Image::open(disk, img)) return r;
  return img->load();
}

// Opens the disk in the drive and reads its boot sector and FAT, or returns the error.
#define FAT_SESSION(name)                          \
  std::shared_ptr<Image> name##_img;               \
  if (int r_ = load_disk(name##_img)) return r_;   \
  Session name(name##_img)

int FatVolume::stat(const Components& path, FindEntry& entry) {
  FAT_SESSION(s);
  if (path.empty()) {
    entry = FindEntry{};
    entry.name = "\\";
    entry.attributes = attr::kDirectory;
    return err::kOk;
  }
  Directory parent;
  Entry e;
  if (int r = s.locate(path, parent, e)) return r;
  entry = find_entry_of(e);
  return err::kOk;
}

int FatVolume::list(const Components& dir, std::vector<FindEntry>& entries) {
  FAT_SESSION(s);
  Directory d;
  if (int r = s.directory(dir, dir.size(), d)) return r;
  entries.clear();
  return s.scan(d, [&](const Entry& e) {
    if (!ordinary(e.raw) || dot_entry(e.raw)) return false;
    FindEntry f = find_entry_of(e);
    if (names::valid_name(f.name)) entries.push_back(std::move(f));  // only names DOS can ask for
    return false;
  });
}

int FatVolume::open(const Components& path, OpenMode mode, Disposition how, uint8_t attributes,
                    std::unique_ptr<OpenFile>& file) {
  if (path.empty()) return err::kAccessDenied;
  FAT_SESSION(s);
  Directory parent;
  Entry e;
  const int found = s.locate(path, parent, e);
  if (found != err::kOk && found != err::kFileNotFound) return found;
  const uint8_t kept = attributes & (attr::kReadOnly | attr::kHidden | attr::kSystem);
  if (found == err::kOk) {
    if (how == Disposition::kCreateNew) return err::kFileExists;
    if (e.is_directory()) return err::kAccessDenied;
    const bool read_only = e.attributes() & attr::kReadOnly;
    if (how == Disposition::kCreate) {
      if (read_only) return err::kAccessDenied;
      if (!s.image().writable()) return err::kWriteProtected;
      std::vector<uint32_t> clusters;
      bool intact;
      s.image().chain(e.first_cluster(), clusters, intact);
      s.image().free_chain(clusters);
      if (int r = s.image().flush()) return r;
      put16(e.raw + 26, 0);
      put32(e.raw + 28, 0);
      e.raw[11] = uint8_t(kept | attr::kArchive);
      e.set_stamp(now_stamp());
      if (int r = s.write_entry(parent, e)) return r;
    } else if (read_only && mode != OpenMode::kRead) {
      return err::kAccessDenied;
    }
  } else {
    if (how == Disposition::kOpen) return err::kFileNotFound;
    if (!s.image().writable()) return err::kWriteProtected;
    uint32_t index;
    if (int r = s.free_slot(parent, index)) return r;
    e = Entry{};
    e.index = index;
    std::memcpy(e.raw, to_entry_name(path.back()).data(), 11);
    e.raw[11] = uint8_t(kept | attr::kArchive);
    e.set_stamp(now_stamp());
    if (int r = s.write_entry(parent, e)) return r;
  }
  file = std::make_unique<FatFile>(s.shared(), parent, e, how == Disposition::kOpen ? mode : OpenMode::kReadWrite);
  return err::kOk;
}

int FatVolume::make_directory(const Components& path) {
  if (path.empty()) return err::kAccessDenied;
  FAT_SESSION(s);
  Directory parent;
  Entry e;
  const int found = s.locate(path, parent, e);
  if (found == err::kOk) return err::kAccessDenied;
  if (found != err::kFileNotFound) return found;
  if (!s.image().writable()) return err::kWriteProtected;
  uint32_t index;
  if (int r = s.free_slot(parent, index)) return r;
  const auto got = s.image().allocate(1, 0);
  if (got.empty()) return err::kAccessDenied;
  const uint32_t cluster = got[0];
  const DosDateTime stamp = now_stamp();
  if (int r = s.image().zero_cluster(cluster)) return r;
  // "." and ".." at the head of the new directory's first sector.
  uint8_t sector[kSectorSize] = {};
  for (int i = 0; i < 2; ++i) {
    uint8_t* d = sector + i * kDirEntrySize;
    std::memset(d, ' ', 11);
    d[0] = '.';
    if (i == 1) d[1] = '.';
    d[11] = attr::kDirectory;
    put16(d + 22, stamp.time);
    put16(d + 24, stamp.date);
    put16(d + 26, i == 0 ? cluster : (parent.root ? 0 : parent.cluster));
  }
  if (int r = s.image().write_sector(s.g().first_sector(cluster), sector)) return r;
  if (int r = s.image().flush()) return r;
  e = Entry{};
  e.index = index;
  std::memcpy(e.raw, to_entry_name(path.back()).data(), 11);
  e.raw[11] = attr::kDirectory;
  e.set_stamp(stamp);
  put16(e.raw + 26, cluster);
  return s.write_entry(parent, e);
}

int FatVolume::remove_directory(const Components& path) {
  if (path.empty()) return err::kAccessDenied;
  FAT_SESSION(s);
  Directory parent;
  Entry e;
  const int found = s.locate(path, parent, e);
  if (found == err::kFileNotFound) return err::kPathNotFound;
  if (found) return found;
  if (!e.is_directory()) return err::kPathNotFound;
  Directory d = s.subdirectory(e.first_cluster());
  if (d.root) return err::kAccessDenied;  // a damaged entry naming the root
  bool empty = true;
  if (int r = s.scan(d, [&](const Entry& x) {
        if (x.raw[0] != 0xE5 && x.raw[11] != kLongNamePiece && !dot_entry(x.raw)) empty = false;
        return !empty;
      }))
    return r;
  if (!empty) return err::kAccessDenied;
  if (!s.image().writable()) return err::kWriteProtected;
  s.image().free_chain(d.clusters);
  if (int r = s.image().flush()) return r;
  return s.erase(parent, e);
}

int FatVolume::remove(const Components& path) {
  if (path.empty()) return err::kAccessDenied;
  FAT_SESSION(s);
  Directory parent;
  Entry e;
  if (int r = s.locate(path, parent, e)) return r;
  if (e.is_directory() || (e.attributes() & attr::kReadOnly)) return err::kAccessDenied;
  if (!s.image().writable()) return err::kWriteProtected;
  std::vector<uint32_t> clusters;
  bool intact;
  s.image().chain(e.first_cluster(), clusters, intact);
  s.image().free_chain(clusters);
  if (int r = s.image().flush()) return r;
  return s.erase(parent, e);
}

int FatVolume::rename(const Components& from, const Components& to) {
  if (from.empty() || to.empty()) return err::kAccessDenied;
  FAT_SESSION(s);
  Directory from_dir, to_dir;
  Entry e, there;
  if (int r = s.locate(from, from_dir, e)) return r;
  if (int r = s.directory(to, to.size() - 1, to_dir)) return r;
  const bool same_dir = from_dir.sectors == to_dir.sectors;
  const int exists = s.find(to_dir, to.back(), there);
  if (exists == err::kOk) {
    if (same_dir && there.index == e.index) return err::kOk;  // the name it has
    return err::kAccessDenied;
  }
  if (exists != err::kFileNotFound) return exists;
  if (e.is_directory() && !same_dir) return err::kAccessDenied;  // directories change name only
  if (!s.image().writable()) return err::kWriteProtected;
  Entry moved = e;
  std::memcpy(moved.raw, to_entry_name(to.back()).data(), 11);
  if (same_dir) {
    if (int r = s.write_entry(from_dir, moved)) return r;
    return s.erase_long_name(from_dir, e.index);
  }
  uint32_t index;
  if (int r = s.free_slot(to_dir, index)) return r;
  moved.index = index;
  if (int r = s.write_entry(to_dir, moved)) return r;
  return s.erase(from_dir, e);
}

int FatVolume::set_attributes(const Components& path, uint8_t attributes) {
  if (attributes & (attr::kDirectory | attr::kVolume)) return err::kAccessDenied;
  FAT_SESSION(s);
  if (path.empty()) return err::kOk;
  Directory parent;
  Entry e;
  if (int r = s.locate(path, parent, e)) return r;
  if (!s.image().writable()) return err::kWriteProtected;
  const uint8_t keep = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;
  e.raw[11] = uint8_t((e.raw[11] & attr::kDirectory) | (attributes & keep));
  return s.write_entry(parent, e);
}

int FatVolume::free_space(DiskFree& info) {
  FAT_SESSION(s);
  info.sectors_per_cluster = uint16_t(s.g().sectors_per_cluster);
  info.bytes_per_sector = uint16_t(kSectorSize);
  info.total_clusters = s.g().clusters;
  info.free_clusters = s.image().free_clusters();
  return err::kOk;
}

std::string FatVolume::label() const {
  std::shared_ptr<Image> img;
  if (load_disk(img)) return "";
  Session s(img);
  std::string label;
  s.scan(s.root(), [&](const Entry& e) {
    if (e.raw[0] == 0xE5 || e.raw[11] == kLongNamePiece || !(e.raw[11] & attr::kVolume)) return false;
    label.assign(reinterpret_cast<const char*>(e.raw), 11);
    return true;
  });
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

int FatVolume::serial_number(uint32_t& serial) const {
  std::shared_ptr<Image> img;
  if (int r = load_disk(img)) return r;
  if (!img->geometry().has_serial) return err::kInvalidFunction;
  serial = img->geometry().serial;
  return err::kOk;
}

std::unique_ptr<Volume> make_image_volume(const std::string& image, std::set<uint32_t> bad_sectors) {
  return std::make_unique<ImageVolume>(image, std::move(bad_sectors));
}

}  // namespace pc::fat
