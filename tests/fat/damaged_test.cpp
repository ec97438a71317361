// Images a user put into a drive's folder may hold anything: every call gives a DOS code,
// never a crash or a hang, and a damaged chain or directory is read as far as it goes.
#include <chrono>
#include <cstring>
#include <functional>

#include "fat_fixture.h"

namespace {

// The bytes of an image and the places of the 1.44 MB layout in them.
struct Raw {
  std::string bytes;
  static constexpr size_t kFat = 512, kFatBytes = 9 * 512, kRoot = 19 * 512, kData = 33 * 512;

  uint8_t* at(size_t offset) { return reinterpret_cast<uint8_t*>(bytes.data()) + offset; }
  // Offset of the root entry with these 11 name bytes.
  size_t root_entry(const std::string& name11) const {
    for (size_t i = 0; i < 224; ++i)
      if (bytes.compare(kRoot + i * 32, 11, name11) == 0) return kRoot + i * 32;
    ADD_FAILURE() << "no entry " << name11;
    return kRoot;
  }
  uint16_t first_cluster(const std::string& name11) { return pc::fat::get16(at(root_entry(name11) + 26)); }
  // Sets a FAT entry in both copies.
  void set_fat(uint32_t cluster, uint16_t value) {
    for (size_t copy = 0; copy < 2; ++copy) {
      uint8_t* p = at(kFat + copy * kFatBytes + cluster * 3 / 2);
      if (cluster & 1) {
        p[0] = uint8_t((p[0] & 0x0F) | (value & 0x0F) << 4);
        p[1] = uint8_t(value >> 4);
      } else {
        p[0] = uint8_t(value);
        p[1] = uint8_t((p[1] & 0xF0) | (value >> 8 & 0x0F));
      }
    }
  }
  size_t cluster_offset(uint32_t cluster) const { return kData + (cluster - 2) * 512; }
};

// What a walk over everything on the drive met.
struct Walk {
  int free = -1, list = -1, read = -1;
  size_t bytes_read = 0;
  int write = -1;
};

// Lists the root and every directory below it (to a bounded depth), reads every file, then
// changes the disk: a new file, a write, a directory, a rename and a delete.
Walk walk(pc::Dos& dos) {
  Walk w;
  pc::DiskFree info;
  w.free = dos.disk_free(1, info);
  std::vector<std::string> dirs{"A:\\"};
  for (size_t i = 0; i < dirs.size() && i < 50; ++i) {
    pc::FindState st;
    pc::FindEntry e;
    int r = dos.find_first(dirs[i] + "*.*", pc::attr::kDirectory | pc::attr::kHidden | pc::attr::kSystem, st, e);
    if (i == 0) w.list = r;
    for (; r == kOk; r = dos.find_next(st, e)) {
      if (e.name == "." || e.name == "..") continue;
      const std::string path = dirs[i] + e.name;
      if (e.attributes & pc::attr::kDirectory) {
        if (std::count(path.begin(), path.end(), '\\') < 6) dirs.push_back(path + "\\");
        continue;
      }
      int h = -1;
      if (dos.open(path, pc::OpenMode::kRead, h) != kOk) continue;
      char buf[4096];
      size_t n = 0;
      int rr;
      while ((rr = dos.read(h, buf, sizeof buf, n)) == kOk && n > 0) w.bytes_read += n;
      if (path == "A:\\FILE.BIN") w.read = rr;
      dos.close(h);
    }
  }
  int h = -1;
  if (dos.open("A:\\FILE.BIN", pc::OpenMode::kReadWrite, h) == kOk) {
    int64_t pos;
    dos.seek(h, 0, pc::Seek::kEnd, pos);
    const std::string more(3000, 'm');
    size_t n = 0;
    w.write = dos.write(h, more.data(), more.size(), n);
    dos.close(h);
  }
  if (dos.create("A:\\SUB\\NEW.TXT", 0, h) == kOk) {
    size_t n = 0;
    dos.write(h, "new", 3, n);
    dos.close(h);
  }
  dos.make_directory("A:\\SUB\\MADE");
  dos.rename("A:\\SUB\\INNER.TXT", "A:\\MOVED.TXT");
  dos.remove("A:\\MOVED.TXT");
  dos.remove_directory("A:\\SUB\\MADE");
  return w;
}

}  // namespace

TEST_F(FatTest, DamagedImagesGiveDosErrorsAndNeverHang) {
  // A sound disk: FILE.BIN of three clusters, SUB with INNER.TXT.
  {
    auto& dos = boot_formatted("SOUND");
    ASSERT_EQ(put(dos, "A:\\FILE.BIN", pattern(1500, 1)), kOk);
    ASSERT_EQ(dos.make_directory("A:\\SUB"), kOk);
    ASSERT_EQ(put(dos, "A:\\SUB\\INNER.TXT", "inner"), kOk);
    pc::shutdown();
  }
  const std::string image = (root_ / "A" / "0001.IMG").string();
  const std::string sound = slurp(image);
  const std::string kFile = "FILE    BIN", kSub = "SUB        ";

  struct Case {
    const char* what;
    std::function<void(Raw&)> damage;
    int free, list;     // the codes of the free space and of listing the root
    int read;           // reading FILE.BIN to its end (-1: it cannot be opened)
                        // (-2 for list and read: not checked)
    size_t bytes_read;  // every file's bytes together (SIZE_MAX: not checked)
  };
  const size_t kAll = 1500 + 5;
  const Case cases[] = {
      {"sound", [](Raw&) {}, kOk, kOk, kOk, kAll},
      {"empty file", [](Raw& r) { r.bytes.clear(); }, 31, 31, -1, 0},
      {"shorter than a sector", [](Raw& r) { r.bytes.resize(300); }, 31, 31, -1, 0},
      {"cut inside the FAT", [](Raw& r) { r.bytes.resize(2000); }, pc::fat::kSectorNotFound,
       pc::fat::kSectorNotFound, -1, 0},
      // The root's first sector holds every entry; the data is gone.
      {"cut after the root's first sector", [](Raw& r) { r.bytes.resize(Raw::kRoot + 512); }, kOk, kOk,
       pc::fat::kSectorNotFound, 0},
      // A read that meets a missing sector fails as a whole, as on DOS.
      {"cut inside the file's data", [](Raw& r) { r.bytes.resize(Raw::kData + 2 * 512); }, kOk, kOk,
       pc::fat::kSectorNotFound, 0},
      {"longer than a diskette", [](Raw& r) { r.bytes += std::string(100000, 'x'); }, kOk, kOk, kOk, kAll},
      {"boot sector zeroed", [](Raw& r) { std::fill_n(r.at(0), 512, 0); }, 31, 31, -1, 0},
      {"no jump", [](Raw& r) { *r.at(0) = 0; }, 31, 31, -1, 0},
      {"1024-byte sectors", [](Raw& r) { pc::fat::put16(r.at(11), 1024); }, 31, 31, -1, 0},
      {"three sectors a cluster", [](Raw& r) { *r.at(13) = 3; }, 31, 31, -1, 0},
      {"no FAT", [](Raw& r) { *r.at(16) = 0; }, 31, 31, -1, 0},
      {"no root entries", [](Raw& r) { pc::fat::put16(r.at(17), 0); }, 31, 31, -1, 0},
      {"too many clusters for FAT12",
       [](Raw& r) {
         pc::fat::put16(r.at(19), 0);
         pc::fat::put32(r.at(32), 100000);
       },
       31, 31, -1, 0},
      {"FAT too small", [](Raw& r) { pc::fat::put16(r.at(22), 1); }, 31, 31, -1, 0},
      {"media byte of no disk", [](Raw& r) { *r.at(21) = 0x12; }, 31, 31, -1, 0},
      {"total sectors beyond the image (a bigger disk cut short)",
       [](Raw& r) { pc::fat::put16(r.at(19), 4000); pc::fat::put16(r.at(22), 12); }, kOk, -2, -2, SIZE_MAX},
      {"chain loops back to the file's first cluster",
       [&](Raw& r) { r.set_fat(r.first_cluster(kFile) + 1, uint16_t(r.first_cluster(kFile))); }, kOk, kOk, kOk,
       1024 + 5},
      {"chain points past the disk",
       [&](Raw& r) { r.set_fat(r.first_cluster(kFile), 0xF00); }, kOk, kOk, kOk, 512 + 5},
      {"chain runs into a free cluster",
       [&](Raw& r) { r.set_fat(r.first_cluster(kFile) + 1, 0); }, kOk, kOk, kOk, 1024 + 5},
      {"chain runs into a bad cluster",
       [&](Raw& r) { r.set_fat(r.first_cluster(kFile), 0xFF7); }, kOk, kOk, kOk, 512 + 5},
      {"first cluster past the disk",
       [&](Raw& r) { pc::fat::put16(r.at(r.root_entry(kFile) + 26), 4000); }, kOk, kOk, kOk, 5},
      {"size far beyond the chain",
       [&](Raw& r) { pc::fat::put32(r.at(r.root_entry(kFile) + 28), 0xFFFFFFFFu); }, kOk, kOk, kOk, kAll + 36},
      // A chain's first cluster is read even when its entry says bad; the chain ends there.
      {"every cluster bad", [](Raw& r) { for (uint32_t c = 2; c < 2849; ++c) r.set_fat(c, 0xFF7); }, kOk, kOk, kOk,
       512 + 5},
      {"subdirectory is its own parent",
       [&](Raw& r) {
         const uint32_t sub = r.first_cluster(kSub);
         // A fourth entry after ".", ".." and INNER.TXT: a directory LOOP that is SUB itself.
         pc::fat::put16(r.at(r.cluster_offset(sub) + 32 * 3 + 26), uint16_t(sub));
         std::memcpy(r.at(r.cluster_offset(sub) + 32 * 3), "LOOP       ", 11);
         *r.at(r.cluster_offset(sub) + 32 * 3 + 11) = pc::attr::kDirectory;
       },
       kOk, kOk, kOk, SIZE_MAX},
      {"subdirectory chain loops", [&](Raw& r) { r.set_fat(r.first_cluster(kSub), r.first_cluster(kSub)); }, kOk, kOk,
       kOk, kAll},
      {"subdirectory names the root (cluster 0)",
       [&](Raw& r) { pc::fat::put16(r.at(r.root_entry(kSub) + 26), 0); }, kOk, kOk, kOk, SIZE_MAX},
      {"names DOS cannot ask for",
       [&](Raw& r) {
         std::memcpy(r.at(r.root_entry(kFile)), "A*B?\x01   ", 8);
         std::memcpy(r.at(r.root_entry(kSub)), "sub        ", 11);  // lower case: still found as SUB
       },
       kOk, kOk, -1, 5},
      {"root full of junk",
       [](Raw& r) {
         for (size_t i = 0; i < 14 * 512; ++i) *r.at(Raw::kRoot + i) = uint8_t(i * 37 + 11);
       },
       kOk, -2, -2, SIZE_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Raw raw{sound};
    c.damage(raw);
    {
      std::ofstream out(image, std::ios::binary | std::ios::trunc);
      out.write(raw.bytes.data(), std::streamsize(raw.bytes.size()));
    }
    auto& dos = boot();
    const auto start = std::chrono::steady_clock::now();
    const Walk w = walk(dos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(w.free, c.free);
    if (c.list != -2) {
      EXPECT_EQ(w.list, c.list);
    }
    if (c.read != -2) {
      EXPECT_EQ(w.read, c.read);
    }
    if (c.bytes_read != SIZE_MAX) {
      EXPECT_EQ(w.bytes_read, c.bytes_read);
    }
    // Where the first walk changed a readable disk, a second finds it still readable.
    if (c.free == kOk) {
      const Walk again = walk(dos);
      EXPECT_EQ(again.free, kOk);
    }
    pc::shutdown();
  }
}

TEST_F(FatTest, ChangesToASoundDiskFromAnOtherSystemKeepItSound) {
  // Long-name pieces that other systems write before a short entry go with it.
  const fs::path img = root_ / "A" / "0001.IMG";
  fs::create_directories(img.parent_path());
  std::string out;
  ASSERT_EQ(run("mkfs.fat -C '" + img.string() + "' 1440 >/dev/null", out), 0) << out;
  std::ofstream(root_ / "long.txt") << "long";
  ASSERT_EQ(run("mcopy -i '" + img.string() + "' '" + (root_ / "long.txt").string() + "' '::A long name.txt'", out),
            0)
      << out;
  auto& dos = boot();
  const auto listed = names(dos, "A:*.*");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].find('~') != std::string::npos, true) << listed[0];
  ASSERT_EQ(dos.rename("A:\\" + listed[0], "A:\\SHORT.TXT"), kOk);
  EXPECT_TRUE(fsck_clean(img.string()));
  ASSERT_EQ(dos.remove("A:\\SHORT.TXT"), kOk);
  EXPECT_TRUE(fsck_clean(img.string()));
  EXPECT_TRUE(names(dos, "A:*.*").empty());
}
