// DOS paths on a host folder drive: directories, "..", links, bad names and their error codes.
#include "dos_fixture.h"

using pc::err::kOk;

TEST_F(DosTest, BootTakesDriveAndDirectoryFromTheHostDirectory) {
  // The folder path is 40 + 1 + 20 + 1 + 8 = 70 characters.
  const std::string deep = std::string(40, 'D') + "/" + std::string(20, 'E') + "/" + std::string(8, 'F');
  for (const char* dir : {"cd/Fonts", "plain", "two words/x", "SUB"}) fs::create_directories(root_ / dir);
  fs::create_directories(root_ / deep);
  struct Case {
    std::string cwd;
    // For current_drive, 0 is A, so 2 is C: and 25 is Z:.
    int drive;            // 0 = A
    std::string dir;      // as function 47h gives it
  };
  // Z: is mapped to root/cd, which also lies inside C:. "two words" cannot be a DOS name, so x
  // falls back to the C: root. For the deep case, "\" + 40 + "\" + 20 is 62 characters, and adding
  // "\" + 8 would exceed the 64-character limit, so the last folder is dropped.
  const Case cases[] = {
      {"cd/Fonts", 25, "FONTS"},              // Z: holds it more closely than C:
      {"cd", 25, ""},
      {"plain", 2, "PLAIN"},
      {"two words/x", 2, ""},                 // DOS cannot name the folder: its nearest parent
      {deep, 2, std::string(40, 'D') + "\\" + std::string(20, 'E')},  // cut to what DOS can keep
      {"/", 2, ""},                           // outside every drive: the root of C:
  };
  for (const auto& c : cases) {
    auto& dos = boot({"PC_DRIVE_Z=" + (root_ / "cd").string()}, c.cwd);
    EXPECT_EQ(dos.current_drive(), c.drive) << c.cwd;
    std::string dir = "?";
    // In current_directory, 0 means the current drive and 4 means D:, counted as function 47h
    // does.
    ASSERT_EQ(dos.current_directory(0, dir), kOk);
    EXPECT_EQ(dir, c.dir) << c.cwd;
    EXPECT_EQ(dos.current_directory(4, dir), pc::err::kInvalidDrive) << "D: is not mapped";
  }
}

// From SUB, each ".." past the root stays at the root, for canonical, change_directory, open and
// host_path alike.
TEST_F(DosTest, DotDotNeverClimbsAboveTheRoot) {
  put("TOP.TXT", "top");
  auto& dos = boot();
  std::string full;
  ASSERT_EQ(dos.canonical("..\\..\\..\\TOP.TXT", full), kOk);
  EXPECT_EQ(full, "C:\\TOP.TXT");
  ASSERT_EQ(dos.change_directory("..\\..\\.."), kOk);
  std::string dir = "x";
  ASSERT_EQ(dos.current_directory(0, dir), kOk);
  EXPECT_EQ(dir, "");
  int h = -1;
  ASSERT_EQ(dos.open("\\..\\TOP.TXT", pc::OpenMode::kRead, h), kOk);
  EXPECT_EQ(dos.close(h), kOk);
  std::string host;
  ASSERT_EQ(dos.host_path("..\\..\\TOP.TXT", host), kOk);
  // host_path yields the fully resolved host path, as fs::canonical gives it.
  EXPECT_EQ(fs::path(host), fs::canonical(root_ / "TOP.TXT"));
}

TEST_F(DosTest, LinksMayNotLeaveTheDrive) {
  // A folder outside the drive holds SECRET.TXT. OUT and SECRET.TXT link into it, DANGLING.TXT
  // points at a file there that does not exist, and ALIAS links to IN inside the drive.
  char outside_tmpl[] = "/tmp/dos_outside_XXXXXX";
  ASSERT_NE(mkdtemp(outside_tmpl), nullptr);
  const fs::path outside = outside_tmpl;
  std::ofstream(outside / "SECRET.TXT") << "secret";
  fs::create_directory_symlink(outside, root_ / "OUT");
  fs::create_symlink(outside / "SECRET.TXT", root_ / "SECRET.TXT");
  fs::create_symlink(outside / "NEW.TXT", root_ / "DANGLING.TXT");  // would create outside
  put("IN/REAL.TXT", "inside");
  fs::create_directory_symlink(root_ / "IN", root_ / "ALIAS");
  auto& dos = boot();

  int h = -1;
  // A directory link leaving the drive behaves as a missing path. File links leaving it deny
  // access for open and create, and the dangling link creates nothing outside.
  EXPECT_EQ(dos.open("C:\\OUT\\SECRET.TXT", pc::OpenMode::kRead, h), pc::err::kPathNotFound);
  EXPECT_EQ(dos.change_directory("C:\\OUT"), pc::err::kPathNotFound);
  EXPECT_EQ(dos.open("C:\\SECRET.TXT", pc::OpenMode::kRead, h), pc::err::kAccessDenied);
  EXPECT_EQ(dos.create("C:\\SECRET.TXT", 0, h), pc::err::kAccessDenied);
  EXPECT_EQ(dos.create("C:\\DANGLING.TXT", 0, h), pc::err::kAccessDenied);
  EXPECT_FALSE(fs::exists(outside / "NEW.TXT"));
  std::string host;
  EXPECT_NE(dos.host_path("C:\\OUT\\SECRET.TXT", host), kOk);

  // Links that stay inside are followed; the outside entries are not listed.
  ASSERT_EQ(dos.open("C:\\ALIAS\\REAL.TXT", pc::OpenMode::kRead, h), kOk);
  EXPECT_EQ(dos.close(h), kOk);
  pc::FindState st;
  pc::FindEntry e;
  std::vector<std::string> found;
  // With the directory attribute, the root listing holds only entries inside the drive. OUT,
  // SECRET.TXT and DANGLING.TXT are absent, and so are "." and "..".
  for (int rc = dos.find_first("C:\\*.*", pc::attr::kDirectory, st, e); rc == kOk; rc = dos.find_next(st, e))
    found.push_back(e.name);
  EXPECT_EQ(found, (std::vector<std::string>{"ALIAS", "IN", "SUB"}));

  // Removing a link removes the link, never what it points at.
  EXPECT_EQ(dos.remove("C:\\SECRET.TXT"), kOk);
  std::ifstream kept(outside / "SECRET.TXT");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "secret");
  // The outside folder is not under root_, so the test removes it itself.
  fs::remove_all(outside);
}

TEST_F(DosTest, BadNamesAndDrivesGiveTheirErrorCodes) {
  put("SUB/GOOD.TXT", "x");
  auto& dos = boot();
  struct Case {
    const char* path;
    int open_error;
    int create_error;
  };
  // Each path is opened for reading and then created. A forbidden character or wildcard in the
  // last part gives kFileNotFound on open and kAccessDenied on create, but the same in a directory
  // part gives kPathNotFound. The root and ".." name directories, so both calls are denied.
  const Case cases[] = {
      {"Q:\\FILE.TXT", pc::err::kInvalidDrive, pc::err::kInvalidDrive},
      {"1:\\FILE.TXT", pc::err::kInvalidDrive, pc::err::kInvalidDrive},
      {"MISSING.TXT", pc::err::kFileNotFound, kOk},
      {"NODIR\\FILE.TXT", pc::err::kPathNotFound, pc::err::kPathNotFound},
      {"GOOD.TXT\\FILE.TXT", pc::err::kPathNotFound, pc::err::kPathNotFound},
      {"A+B.TXT", pc::err::kFileNotFound, pc::err::kAccessDenied},
      {"A;B", pc::err::kFileNotFound, pc::err::kAccessDenied},
      {"*.TXT", pc::err::kFileNotFound, pc::err::kAccessDenied},
      {"A?.TXT", pc::err::kFileNotFound, pc::err::kAccessDenied},
      {"A<B", pc::err::kFileNotFound, pc::err::kAccessDenied},
      {"A\"B", pc::err::kFileNotFound, pc::err::kAccessDenied},
      {"A\x07", pc::err::kFileNotFound, pc::err::kAccessDenied},
      {"A|B\\FILE.TXT", pc::err::kPathNotFound, pc::err::kPathNotFound},
      {"...\\FILE.TXT", pc::err::kPathNotFound, pc::err::kPathNotFound},
      {"", pc::err::kPathNotFound, pc::err::kPathNotFound},
      {"C:\\", pc::err::kAccessDenied, pc::err::kAccessDenied},
      {"..", pc::err::kAccessDenied, pc::err::kAccessDenied},
  };
  for (const auto& c : cases) {
    int h = -1;
    EXPECT_EQ(dos.open(c.path, pc::OpenMode::kRead, h), c.open_error) << c.path;
    // last_error holds the same code that open returned.
    EXPECT_EQ(dos.last_error(), c.open_error) << c.path;
    const int rc = dos.create(c.path, 0, h);
    EXPECT_EQ(rc, c.create_error) << c.path;
    // Only MISSING.TXT is created, and its handle is closed here.
    if (rc == kOk) dos.close(h);
  }
  // Nothing with a forbidden name reached the host.
  EXPECT_EQ(host_names("SUB"), (std::vector<std::string>{"GOOD.TXT", "MISSING.TXT"}));
}

// A name that exists in any case is denied. A missing parent and an invalid name both give
// kPathNotFound.
TEST_F(DosTest, DirectoriesMakeChangeRemoveAndTheDepthLimit) {
  auto& dos = boot();
  ASSERT_EQ(dos.make_directory("WORK"), kOk);
  EXPECT_TRUE(fs::is_directory(root_ / "SUB/WORK"));
  EXPECT_EQ(dos.make_directory("work"), pc::err::kAccessDenied) << "exists already";
  EXPECT_EQ(dos.make_directory("NODIR\\X"), pc::err::kPathNotFound);
  EXPECT_EQ(dos.make_directory("A+B"), pc::err::kPathNotFound);
  EXPECT_EQ(dos.change_directory("NOWHERE"), pc::err::kPathNotFound);
  std::string dir;
  dos.current_directory(0, dir);
  // The current directory is kept without its leading backslash.
  EXPECT_EQ(dir, "SUB") << "a failed change keeps the directory";

  // 64 characters with the leading backslash is the longest directory DOS keeps.
  const std::string a(56, 'A');  // "\SUB\" + 56 + "\BC" = 64
  fs::create_directories(root_ / "SUB" / a / "BC");
  fs::create_directories(root_ / "SUB" / a / "BCD");
  EXPECT_EQ(dos.change_directory(a + "\\BC"), kOk);
  dos.current_directory(0, dir);
  EXPECT_EQ(dir.size() + 1, 64u);
  EXPECT_EQ(dos.change_directory("..\\BCD"), pc::err::kPathNotFound);
  EXPECT_EQ(dos.make_directory("\\SUB\\" + a + "\\BCE"), pc::err::kPathNotFound);
  EXPECT_FALSE(fs::exists(root_ / "SUB" / a / "BCE"));
  EXPECT_EQ(dos.make_directory("\\SUB\\" + a + "\\BE"), kOk);

  // Changing the directory of another drive leaves the current drive alone.
  EXPECT_EQ(dos.change_directory("C:\\SUB\\WORK"), kOk);
  EXPECT_EQ(dos.current_drive(), 2);
  // C:\SUB\WORK is now the current directory, so it cannot be removed. After moving up, a file
  // inside still blocks it until deleted, and a second removal finds no path.
  EXPECT_EQ(dos.remove_directory("C:\\SUB\\WORK"), pc::err::kRemoveCurrentDir);
  ASSERT_EQ(dos.change_directory(".."), kOk);
  put("SUB/WORK/F.TXT", "f");
  EXPECT_EQ(dos.remove_directory("WORK"), pc::err::kAccessDenied) << "not empty";
  ASSERT_EQ(dos.remove("WORK\\F.TXT"), kOk);
  EXPECT_EQ(dos.remove_directory("WORK"), kOk);
  EXPECT_FALSE(fs::exists(root_ / "SUB/WORK"));
  EXPECT_EQ(dos.remove_directory("WORK"), pc::err::kPathNotFound);
}

TEST_F(DosTest, RenameAndRemove) {
  put("SUB/OLD.TXT", "old");
  put("SUB/OTHER.TXT", "other");
  put("SUB/case.txt", "case");
  fs::create_directories(root_ / "SUB/DIR");
  fs::create_directories(root_ / "D");
  // D: is mapped to a separate host folder so a cross-drive rename can be tried.
  auto& dos = boot({"PC_DRIVE_D=" + (root_ / "D").string()});
  // The checks cover an existing target, a target on another drive, a missing source and a missing
  // target directory. The source is matched regardless of case, and a rename may move the file
  // into a subdirectory.
  EXPECT_EQ(dos.rename("OLD.TXT", "OTHER.TXT"), pc::err::kAccessDenied);
  EXPECT_EQ(dos.rename("OLD.TXT", "D:\\OLD.TXT"), pc::err::kNotSameDevice);
  EXPECT_EQ(dos.rename("NONE.TXT", "NEW.TXT"), pc::err::kFileNotFound);
  EXPECT_EQ(dos.rename("OLD.TXT", "NODIR\\NEW.TXT"), pc::err::kPathNotFound);
  ASSERT_EQ(dos.rename("old.txt", "DIR\\NEW.TXT"), kOk);
  EXPECT_EQ(get("SUB/DIR/NEW.TXT"), "old");
  EXPECT_FALSE(fs::exists(root_ / "SUB/OLD.TXT"));
  // A change of case only renames the host file to the DOS form.
  ASSERT_EQ(dos.rename("case.txt", "CASE.TXT"), kOk);
  EXPECT_EQ(host_names("SUB"), (std::vector<std::string>{"CASE.TXT", "DIR", "OTHER.TXT"}));

  // remove denies directories and does not expand wildcards, so "*.TXT" is just a missing name.
  EXPECT_EQ(dos.remove("DIR"), pc::err::kAccessDenied);
  EXPECT_EQ(dos.remove("NONE.TXT"), pc::err::kFileNotFound);
  EXPECT_EQ(dos.remove("*.TXT"), pc::err::kFileNotFound);
  // The read-only attribute blocks remove, opening for writing and create. Setting only kArchive
  // clears it again.
  ASSERT_EQ(dos.set_attributes("OTHER.TXT", pc::attr::kReadOnly), kOk);
  EXPECT_EQ(dos.remove("OTHER.TXT"), pc::err::kAccessDenied);
  int h = -1;
  EXPECT_EQ(dos.open("OTHER.TXT", pc::OpenMode::kWrite, h), pc::err::kAccessDenied);
  EXPECT_EQ(dos.create("OTHER.TXT", 0, h), pc::err::kAccessDenied);
  uint8_t a = 0;
  ASSERT_EQ(dos.get_attributes("OTHER.TXT", a), kOk);
  EXPECT_TRUE(a & pc::attr::kReadOnly);
  ASSERT_EQ(dos.set_attributes("OTHER.TXT", pc::attr::kArchive), kOk);
  ASSERT_EQ(dos.get_attributes("OTHER.TXT", a), kOk);
  EXPECT_FALSE(a & pc::attr::kReadOnly);
  ASSERT_EQ(dos.get_attributes("DIR", a), kOk);
  EXPECT_TRUE(a & pc::attr::kDirectory);
  EXPECT_EQ(dos.remove("OTHER.TXT"), kOk);
  EXPECT_FALSE(fs::exists(root_ / "SUB/OTHER.TXT"));
}

TEST_F(DosTest, FindWithAttributes) {
  put("SUB/B.DBF", "bb");
  put("SUB/A.DBF", "a");
  put("SUB/README", "r");
  put("SUB/.hidden", "h");
  put("SUB/two words.txt", "w");
  fs::create_directories(root_ / "SUB/FONTS.DIR");
  auto& dos = boot();
  // The lambda gathers every match of a search, marking directories with a trailing "/".
  auto find = [&](const std::string& pattern, uint8_t attributes) {
    std::vector<std::string> out;
    pc::FindState st;
    pc::FindEntry e;
    for (int rc = dos.find_first(pattern, attributes, st, e); rc == kOk; rc = dos.find_next(st, e))
      out.push_back(e.name + ((e.attributes & pc::attr::kDirectory) ? "/" : ""));
    return out;
  };
  using V = std::vector<std::string>;
  // ".hidden" and "two words.txt" are never listed because they cannot be DOS names. With
  // attribute 0, subdirectories and "." and ".." are left out as well.
  EXPECT_EQ(find("*.*", 0), (V{"A.DBF", "B.DBF", "README"}));
  EXPECT_EQ(find("*.*", pc::attr::kDirectory), (V{"./", "../", "A.DBF", "B.DBF", "FONTS.DIR/", "README"}));
  EXPECT_EQ(find("*.DBF", pc::attr::kDirectory), (V{"A.DBF", "B.DBF"}));
  // A bare "*" matches only names without an extension, which include "." and "..".
  EXPECT_EQ(find("*", pc::attr::kDirectory), (V{"./", "../", "README"}));
  EXPECT_EQ(find("c:\\sub\\b.dbf", 0), (V{"B.DBF"}));
  EXPECT_EQ(find("C:\\*.*", pc::attr::kDirectory), (V{"SUB/"})) << "no . and .. in the root";
  EXPECT_EQ(find("*.ZIP", 0), V{});
  pc::FindState st;
  pc::FindEntry e;
  EXPECT_EQ(dos.find_first("*.ZIP", 0, st, e), pc::err::kNoMoreFiles);
  EXPECT_EQ(dos.find_first("NODIR\\*.*", 0, st, e), pc::err::kPathNotFound);
  // Searching for a volume label finds nothing.
  EXPECT_EQ(dos.find_first("*.*", pc::attr::kVolume, st, e), pc::err::kNoMoreFiles) << "no label";
  ASSERT_EQ(dos.find_first("B.*", 0, st, e), kOk);
  EXPECT_EQ(e.size, 2u);
  // A plain file reports only the archive attribute.
  EXPECT_EQ(e.attributes, pc::attr::kArchive);
  // "NAME." is the name without extension.
  int h = -1;
  ASSERT_EQ(dos.open(".\\README.", pc::OpenMode::kRead, h), kOk);
  EXPECT_EQ(dos.close(h), kOk);
}

TEST_F(DosTest, DiskFreeFitsTheSixteenBitFields) {
  struct Case {
    uint64_t total, free;
    uint16_t sectors_per_cluster;
    uint32_t total_clusters, free_clusters;
  };
  // Sectors are 512 bytes, and sectors per cluster grows until the cluster counts fit 16 bits. 100
  // MiB is 204800 sectors, still too many at 2 per cluster, so 4 gives 51200. At most 64 sectors
  // per cluster and 65535 clusters are used, and 1 MiB free over 32 KiB clusters leaves 32.
  const Case cases[] = {
      {1457664, 1457664, 1, 2847, 2847},
      {20ull << 20, 10ull << 20, 1, 40960, 20480},
      {100ull << 20, 1ull << 20, 4, 51200, 512},
      {1ull << 40, 1ull << 39, 64, 65535, 65535},  // shown as the 2 GB DOS can count
      {1ull << 40, 1ull << 20, 64, 65535, 32},
  };
  for (const auto& c : cases) {
    const auto info = pc::disk_free_from_bytes(c.total, c.free);
    EXPECT_EQ(info.bytes_per_sector, 512);
    EXPECT_EQ(info.sectors_per_cluster, c.sectors_per_cluster) << c.total;
    EXPECT_EQ(info.total_clusters, c.total_clusters) << c.total;
    EXPECT_EQ(info.free_clusters, c.free_clusters) << c.total;
  }
  auto& dos = boot();
  pc::DiskFree info;
  // Drive 0 is the current drive and 4 is the unmapped D:.
  ASSERT_EQ(dos.disk_free(0, info), kOk);
  EXPECT_EQ(info.bytes_per_sector, 512);
  EXPECT_LE(info.total_clusters, 65535u);
  EXPECT_LE(info.free_clusters, info.total_clusters);
  EXPECT_GT(info.free_bytes(), 0u);
  EXPECT_EQ(dos.disk_free(4, info), pc::err::kInvalidDrive);
}
