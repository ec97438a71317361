// The unzip adapter on crafted archives, against Info-ZIP's unzip on the same archive: entry
// names that look like options or wildcards are written as their own files with their own
// bytes; names that climb out, symbolic links and entries whose declared size does not fit or
// does not hold are refused, and nothing lands outside the current directory. The archives
// are made with Python's zipfile and patched where a header must lie.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/fat/diskettes.h"
#include "platform/pc.h"
#include "tests/support/headless_program.h"

namespace {

using test_support::HeadlessProgram;
namespace fs = std::filesystem;

bool tools_available() {
  return std::system("command -v unzip >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") == 0;
}

void install_tools(HeadlessProgram& program) {
  const std::string command = "cd " + std::string(CAT_SOURCE_DIR) + " && scripts/install-tools.sh " +
                              std::string(CAT_BINARY_DIR) + " " + program.dir().string();
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// Writes the archive: each entry's bytes, a symbolic link, and entries whose declared size in
// both headers is patched (`declare` maps an entry name to the size it claims).
const char* const kMakeArchive = R"(
import struct, sys, zipfile
path = sys.argv[1]
z = zipfile.ZipFile(path, 'w')
def put(name, data, method=zipfile.ZIP_DEFLATED, when=(1994, 6, 30, 10, 30, 20)):
    i = zipfile.ZipInfo(name, date_time=when)
    i.compress_type = method
    z.writestr(i, data)
put('-x', b'dash x\r\n')
put('*.TXT', b'star\r\n')
put('a.txt', b'alpha ' * 300, when=(2001, 2, 3, 4, 5, 6))
put('docs/b.txt', b'bravo\r\n', method=zipfile.ZIP_STORED)
put('../X', b'climbed out')
link = zipfile.ZipInfo('link')
link.external_attr = 0o120777 << 16
z.writestr(link, '/etc/passwd')
put('liar.txt', b'L' * 100000, method=zipfile.ZIP_STORED)
put('huge.bin', b'small')
z.close()
declare = {b'liar.txt': 4, b'huge.bin': 3000000000}
data = bytearray(open(path, 'rb').read())
at = 0
while True:
    at = data.find(b'PK', at)
    if at < 0: break
    sig = bytes(data[at:at + 4])
    if sig == b'PK\x03\x04':
        n = struct.unpack_from('<H', data, at + 26)[0]
        name, field = bytes(data[at + 30:at + 30 + n]), at + 22
    elif sig == b'PK\x01\x02':
        n = struct.unpack_from('<H', data, at + 28)[0]
        name, field = bytes(data[at + 46:at + 46 + n]), at + 24
    else:
        at += 2
        continue
    if name in declare: struct.pack_into('<I', data, field, declare[name])
    at += 4
open(path, 'wb').write(data)
)";

std::string host_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(UnzipAdapter, EntryNamesAreOnlyDataAndEachEntryIsCheckedOnItsOwn) {
  if (!tools_available()) GTEST_SKIP() << "unzip or python3 missing";
  HeadlessProgram program;
  install_tools(program);
  fs::create_directories(program.host_path("WORK/$.TMP"));
  std::ofstream(program.host_path("make.py")) << kMakeArchive;
  const std::string zip = program.host_path("CRAFTED.ZIP").string();
  ASSERT_EQ(std::system(("python3 " + program.host_path("make.py").string() + " " + zip).c_str()), 0);

  ASSERT_EQ(pc::the().dos().change_directory("C:\\WORK\\$.TMP"), 0);
  EXPECT_EQ(pc::run_command("\\unzip \\CRAFTED.ZIP -o"), 1);  // entries refused
  const std::string screen = program.screen_text();

  // Info-ZIP unpacks the same archive into a folder of its own; its files are the reference.
  const fs::path ref = program.dir() / "REF";
  fs::create_directories(ref);
  std::system(("cd " + ref.string() + " && unzip -o -q " + zip + " >/dev/null 2>&1").c_str());

  // What the adapter wrote: exactly the accepted entries, under their DOS names.
  const std::map<std::string, std::string> accepted = {
      {"-X", "-x"}, {"_.TXT", "*.TXT"}, {"A.TXT", "a.txt"}, {"B.TXT", "docs/b.txt"}};
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(program.host_path("WORK/$.TMP"))) written.push_back(e.path().filename());
  std::sort(written.begin(), written.end());
  std::vector<std::string> expected;
  for (const auto& [dos, entry] : accepted) expected.push_back(dos);
  EXPECT_EQ(written, expected) << screen;
  for (const auto& [dos, entry] : accepted) {
    SCOPED_TRACE(entry);
    const fs::path mine = program.host_path("WORK/$.TMP/" + dos), theirs = ref / entry;
    ASSERT_TRUE(fs::exists(theirs));
    EXPECT_EQ(host_bytes(mine), host_bytes(theirs));
    struct stat a, b;
    ASSERT_EQ(::stat(mine.c_str(), &a), 0);
    ASSERT_EQ(::stat(theirs.c_str(), &b), 0);
    EXPECT_EQ(a.st_mtime, b.st_mtime);  // the date and time the archive holds
  }

  // The refused entries are named, and none of them left a file anywhere.
  for (const char* line : {"skipping: ../X (outside the directory)", "skipping: link (a symbolic link)",
                           "skipping: huge.bin (larger than the free space)",
                           "error:    LIAR.TXT is longer than its declared size"})
    EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
  for (const char* stray : {"X", "WORK/X", "LINK", "WORK/$.TMP/LINK", "WORK/$.TMP/LIAR.TXT", "WORK/$.TMP/HUGE.BIN"})
    EXPECT_FALSE(fs::exists(program.host_path(stray)) || fs::is_symlink(program.host_path(stray))) << stray;
}

TEST(UnzipAdapter, WithoutOverwriteAnExistingFileIsKeptAndBadRequestsAreNamed) {
  if (!tools_available()) GTEST_SKIP() << "unzip or python3 missing";
  HeadlessProgram program;
  install_tools(program);
  std::ofstream(program.host_path("make.py")) << kMakeArchive;
  ASSERT_EQ(std::system(("python3 " + program.host_path("make.py").string() + " " +
                         program.host_path("CRAFTED.ZIP").string()).c_str()), 0);
  program.write_file("A.TXT", "mine");
  program.write_file("NOTAZIP.ZIP", "just text");
  // An option the adapter does not know (a listing asked for) unpacks nothing.
  EXPECT_EQ(pc::run_command("unzip -l CRAFTED"), 10);
  EXPECT_NE(program.screen_text().find("unzip:  unknown option -l"), std::string::npos) << program.screen_text();
  EXPECT_FALSE(fs::exists(program.host_path("-X")));
  EXPECT_EQ(pc::run_command("unzip CRAFTED"), 1);  // the ".ZIP" found; entries refused
  EXPECT_EQ(program.read_file("A.TXT"), "mine");
  EXPECT_EQ(program.read_file("-X"), "dash x\r\n");
  EXPECT_EQ(pc::run_command("unzip NOTAZIP.ZIP"), 9);
  EXPECT_NE(program.screen_text().find("NOTAZIP.ZIP is not a readable ZIP archive"), std::string::npos);
}

// A file whose name differs only in letter case is the same DOS file and is replaced; a
// symbolic link in the folder is never written through. On a diskette the files go through
// DOS onto the image.
TEST(UnzipAdapter, ReplacesCaseVariantsNeverFollowsALinkAndWritesOntoADiskette) {
  if (!tools_available()) GTEST_SKIP() << "unzip or python3 missing";
  HeadlessProgram program({true, {"PC_FLOPPY_NEW=formatted"}});
  install_tools(program);
  std::ofstream(program.host_path("make.py")) << kMakeArchive;
  ASSERT_EQ(std::system(("python3 " + program.host_path("make.py").string() + " " +
                         program.host_path("CRAFTED.ZIP").string()).c_str()), 0);
  const fs::path work = program.dir() / "WORK";
  fs::create_directories(work);
  std::ofstream(work / "a.txt") << "old";
  std::ofstream(program.dir() / "TARGET") << "outside";
  fs::create_symlink(program.dir() / "TARGET", work / "b.txt");
  ASSERT_EQ(pc::the().dos().change_directory("C:\\WORK"), 0);
  EXPECT_EQ(pc::run_command("\\unzip \\CRAFTED.ZIP -o"), 1);
  std::string alpha;
  for (int i = 0; i < 300; ++i) alpha += "alpha ";
  EXPECT_EQ(host_bytes(work / "a.txt"), alpha);
  EXPECT_FALSE(fs::exists(work / "A.TXT"));
  EXPECT_EQ(host_bytes(program.dir() / "TARGET"), "outside");
  EXPECT_TRUE(fs::is_symlink(work / "b.txt"));
  EXPECT_NE(program.screen_text().find("cannot create B.TXT"), std::string::npos) << program.screen_text();

  ASSERT_EQ(pc::insert_new_diskette(0), 0);
  pc::the().dos().set_current_drive(0);
  EXPECT_EQ(pc::run_command("C:\\unzip C:\\CRAFTED.ZIP -o"), 1);
  uint8_t attributes = 0;
  for (const char* name : {"-X", "_.TXT", "A.TXT", "B.TXT"})
    EXPECT_EQ(pc::the().dos().get_attributes(std::string("A:") + name, attributes), 0) << name;
  EXPECT_NE(pc::the().dos().get_attributes("A:LIAR.TXT", attributes), 0);
}

}  // namespace
