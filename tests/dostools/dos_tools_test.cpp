// The DOS tools of the small PC run through the program's own command service, as the
// diskette library and the archive viewer run them: FORMAT from its answer file, COPY onto the
// diskette, the marker made by "ren >", FD dating it, DIR appended to a listing, DEL answered
// from its answer file, the unzip adapter against a hostile archive. The images are checked
// with fsck.fat and mtools.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/fat/diskettes.h"
#include "platform/pc.h"
#include "tests/support/headless_program.h"
#include "tests/support/loop_device.h"

namespace {

using test_support::HeadlessProgram;
namespace fs = std::filesystem;

const std::string kBuild = CAT_BINARY_DIR;

// A collection folder on drive C: with the DOS tools installed as the demo has them.
void install_tools(HeadlessProgram& program) {
  const std::string command = "cd " + std::string(CAT_SOURCE_DIR) + " && scripts/install-tools.sh " + kBuild + " " +
                              program.dir().string();
  ASSERT_EQ(std::system(command.c_str()), 0);
}

std::string host(HeadlessProgram& p, const std::string& relative) { return p.host_path(relative).string(); }

bool tool_available(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

uint64_t free_bytes(int drive) {
  pc::DiskFree f;
  EXPECT_EQ(pc::the().dos().disk_free(drive + 1, f), 0);
  return f.free_bytes();
}

TEST(DosTools, TheDisketteLibraryCommandsLeaveWhatTheProgramTestsAfterwards) {
  if (!tool_available("fsck.fat") || !tool_available("mdir")) GTEST_SKIP() << "dosfstools or mtools missing";
  HeadlessProgram program({true, {"PC_FLOPPY_BAD=2"}});
  install_tools(program);
  program.write_file("N.$$$", std::string("\x0D\x0A\x0D\x0A\x6E\x0D\x0A\x1A", 8));
  program.write_file("Y.$$$", std::string("Y\x0D\x0A\x1A", 4));
  program.write_file("SAMPLE.ZIP", std::string(5000, 'z'));
  ASSERT_EQ(pc::insert_new_diskette(0), 0);

  ASSERT_EQ(pc::run_command("format A: /U <n.$$$"), 0) << program.screen_text();
  const std::string image = pc::diskette_image(0);
  EXPECT_EQ(std::system(("fsck.fat -n " + image + " >/dev/null").c_str()), 0);
  EXPECT_EQ(free_bytes(0), 1457664u);

  ASSERT_EQ(pc::run_command("copy SAMPLE.ZIP A:SAMPLE.ZIP"), 0);
  pc::run_command("ren >A:disk.007");
  ASSERT_EQ(pc::run_command("fd A:disk.* /d06-30-94 /t00:00:00"), 0);
  for (const char* line : {"echo . >>diskdir.txt", "echo ******  TrueType Disk#   7  ****** >>diskdir.txt",
                           "dir A: >>diskdir.txt"})
    ASSERT_EQ(pc::run_command(line), 0) << line;
  const std::string listing = program.read_file("DISKDIR.TXT");
  EXPECT_EQ(listing.rfind(". \r\n******  TrueType Disk#   7  ****** \r\n\r\n Volume in drive A has no label\r\n", 0), 0u)
      << listing;
  EXPECT_NE(listing.find("SAMPLE   ZIP      5000 "), std::string::npos) << listing;
  EXPECT_NE(listing.find("DISK     007        28 06-30-94  12:00a\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("        2 file(s)           5028 bytes\r\n"), std::string::npos) << listing;
  // mtools sees the files, the marker's text and its date.
  const std::string mdir = host(program, "mdir.txt");
  ASSERT_EQ(std::system(("mdir -i " + image + " :: > " + mdir).c_str()), 0);
  std::ifstream in(mdir);
  const std::string shown((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(shown.find("1994-06-30"), std::string::npos) << shown;
  EXPECT_NE(shown.find("SAMPLE   ZIP"), std::string::npos) << shown;
  ASSERT_EQ(std::system(("mtype -i " + image + " ::DISK.007 > " + mdir).c_str()), 0);
  std::ifstream marker(mdir);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(marker)), {}), "Required parameter missing\r\n");

  ASSERT_EQ(pc::run_command("del A:*.* <y.$$$"), 0);
  EXPECT_EQ(free_bytes(0), 1457664u);
  EXPECT_EQ(std::system(("fsck.fat -n " + image + " >/dev/null").c_str()), 0);

  // The second disk carries bad sectors: formatted, it falls short.
  ASSERT_EQ(pc::insert_new_diskette(0), 0);
  ASSERT_EQ(pc::run_command("format A: /U <n.$$$"), 0);
  EXPECT_LT(free_bytes(0), 1457664u);
  EXPECT_GT(free_bytes(0), 1400000u);
  EXPECT_EQ(pc::run_command("nosuchprogram"), 1);
}

// FORMAT reports a format complete, and asks for the label, only once the disk is formatted;
// the label typed is then written onto it.
TEST(DosTools, FormatReportsCompleteOnlyAfterAFormatThatSucceeded) {
  const struct {
    const char* name;
    bool insert;           // a diskette in the drive
    bool write_protected;  // its image without write permission
    int exit_code;
    const char* shown;
  } cases[] = {
      {"empty drive", false, false, 4, "Not ready reading drive A"},
      {"write-protected", true, true, 4, "Write protect error"},
      {"formatted", true, false, 0, "Format complete."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessProgram program;
    install_tools(program);
    program.write_file("L.$$$", "\r\nmydisk\r\nn\r\n");
    if (c.insert) {
      ASSERT_EQ(pc::insert_new_diskette(0), 0);
    }
    if (c.write_protected) {
      ASSERT_EQ(::chmod(pc::diskette_image(0).c_str(), 0444), 0);
    }
    EXPECT_EQ(pc::run_command("format A: /U <l.$$$"), c.exit_code);
    const std::string screen = program.screen_text();
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    if (c.exit_code != 0) {
      EXPECT_EQ(screen.find("Format complete."), std::string::npos) << screen;
      EXPECT_EQ(screen.find("Volume label"), std::string::npos) << screen;
      continue;
    }
    EXPECT_EQ(free_bytes(0), 1457664u);
    ASSERT_EQ(pc::run_command("dir A: >list.txt"), 0);
    EXPECT_NE(program.read_file("LIST.TXT").find("Volume in drive A is MYDISK"), std::string::npos);
    if (tool_available("fsck.fat")) {
      EXPECT_EQ(std::system(("fsck.fat -n " + pc::diskette_image(0) + " >/dev/null").c_str()), 0);
    }
  }
}

// DIR of a root named with its backslash: DOS gives no attributes for a root, yet it is a folder.
TEST(DosTools, DirListsARootNamedWithItsBackslash) {
  HeadlessProgram program;
  install_tools(program);
  program.write_file("ROOTFILE.TXT", "x");
  for (const char* target : {"\\", "C:\\", "C:", "c:/"}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(pc::run_command(std::string("dir ") + target + " >list.txt"), 0);
    const std::string listing = program.read_file("LIST.TXT");
    EXPECT_NE(listing.find("ROOTFILE TXT"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("File not found"), std::string::npos) << listing;
  }
}

// REN and COPY with wildcards as DOS has them: a target pattern names each file after its
// source; several files copied into one are joined (ASCII mode: each up to its Ctrl+Z, one
// Ctrl+Z at the end; /B the bytes as they are); joining a file into itself copies nothing.
TEST(DosTools, RenAndCopyWithWildcards) {
  HeadlessProgram program;
  install_tools(program);
  program.write_file("A.TXT", std::string("one\r\n\x1A" "after"));
  program.write_file("B.TXT", "two\r\n");
  EXPECT_EQ(pc::run_command("ren *.TXT *.BAK"), 0);
  EXPECT_FALSE(fs::exists(program.host_path("A.TXT")));
  EXPECT_EQ(program.read_file("B.BAK"), "two\r\n");
  EXPECT_EQ(pc::run_command("copy *.BAK *.OLD"), 0);
  EXPECT_EQ(program.read_file("A.OLD"), std::string("one\r\n\x1A" "after"));
  EXPECT_EQ(program.read_file("B.BAK"), "two\r\n");
  EXPECT_EQ(pc::run_command("copy *.OLD ALL.TXT"), 0);
  EXPECT_EQ(program.read_file("ALL.TXT"), "one\r\ntwo\r\n\x1A");
  EXPECT_EQ(pc::run_command("copy /b *.OLD BIN.TXT"), 0);
  EXPECT_EQ(program.read_file("BIN.TXT"), std::string("one\r\n\x1A" "aftertwo\r\n"));
  EXPECT_EQ(pc::run_command("copy *.OLD B.OLD"), 1);
  EXPECT_EQ(program.read_file("B.OLD"), "two\r\n");
  EXPECT_EQ(pc::run_command("ren A.OLD ??X.*"), 0);  // "?" beyond the name's end takes nothing
  EXPECT_EQ(program.read_file("AX.OLD"), std::string("one\r\n\x1A" "after"));
  EXPECT_EQ(pc::run_command("ren NONE.* *.Z"), 1);
  EXPECT_NE(program.screen_text().find("Duplicate file name or File not found"), std::string::npos);
}

// COPY names what keeps it from making its target, as DOS does, instead of a bare
// "File creation error".
TEST(DosTools, CopyNamesWhatKeepsItFromMakingItsTarget) {
  HeadlessProgram program;
  install_tools(program);
  program.write_file("A.TXT", "a");
  const struct {
    const char* command;
    const char* said;
  } cases[] = {
      {"copy A.TXT A: >out.txt", "Not ready writing drive A"},  // no diskette in the drive
      {"copy A.TXT Q: >out.txt", "Invalid drive specification"},
      {"copy A.TXT NOSUCH\\A.TXT >out.txt", "File creation error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(pc::run_command(c.command), 1);
    const std::string said = program.read_file("OUT.TXT");
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(said.find("0 file(s) copied"), std::string::npos) << said;
  }
}

// A DOS tool started from a host shell inside a collection: the program's default drives (the
// collection's CDROM folder is Z:), and a setting it cannot use named in one line with the
// program's exit code instead of an abort.
TEST(DosTools, FromAHostShellTheToolsHaveTheProgramsDrivesAndNameABadSetting) {
  HeadlessProgram program;
  install_tools(program);
  fs::create_directories(program.host_path("CDROM/TRUETYPE"));
  program.write_file("CDROM/TRUETYPE/SAMPLE.ZIP", "zip");
  program.write_file("NOTADIR", "a file");
  const std::string folder = program.dir().string();
  const std::string out = host(program, "out.txt");
  const std::string clean = "cd " + folder + " && env -u PC_DRIVE_Z -u PC_DRIVE_C -u PC_FLOPPY_A ";
  int rc = std::system((clean + "DOS/COMMAND.COM /c dir Z:\\TRUETYPE >" + out + " 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 0);
  std::ifstream listing(out);
  const std::string shown((std::istreambuf_iterator<char>(listing)), {});
  EXPECT_NE(shown.find("SAMPLE   ZIP"), std::string::npos) << shown;

  for (const char* tool : {"DOS/FORMAT.COM A: /U", "DOS/COMMAND.COM /c dir A:", "./unzip X.ZIP"}) {
    SCOPED_TRACE(tool);
    rc = std::system((clean + "PC_FLOPPY_A=" + folder + "/NOTADIR " + tool + " </dev/null >" + out + " 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(rc), pc::kBadSettingExitCode);
    std::ifstream in(out);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("PC_FLOPPY_A=" + folder + "/NOTADIR"), std::string::npos) << said;
  }
}

// A real drive as A: (a loop device standing in for a USB floppy drive), from a host shell in
// a collection: FORMAT from the library's answer file, COPY of an archive read back by mtools;
// a device of another size refused by each tool and by the program, and left as it was.
TEST(DosTools, FromAHostShellARealDriveIsFormattedAndWrittenAndAWrongOneRefused) {
  SKIP_WITHOUT_LOOP_DEVICES();
  if (!tool_available("fsck.fat") || !tool_available("mcopy")) GTEST_SKIP() << "dosfstools or mtools missing";
  HeadlessProgram program;
  install_tools(program);
  const std::string folder = program.dir().string();
  program.write_file("N.$$$", "\r\n\r\nn\r\n\x1a");
  std::string archive(200000, '\0');
  for (size_t i = 0; i < archive.size(); ++i) archive[i] = char(i * 7919 % 251);
  program.write_file("LIB/SAMPLE.ZIP", archive);
  test_support::write_backing_file(program.host_path("floppy.img"), 1474560, 11);
  test_support::write_backing_file(program.host_path("disk10m.img"), 10 * 1024 * 1024, 12);
  const std::string large_before = test_support::file_bytes(program.host_path("disk10m.img"));
  const std::string clean = "cd " + folder + " && env -u PC_DRIVE_Z -u PC_DRIVE_C -u PC_FLOPPY_B ";
  {
    test_support::LoopDevice floppy(program.host_path("floppy.img"));
    ASSERT_TRUE(floppy.attached()) << floppy.error();
    const std::string a = clean + "PC_FLOPPY_A=" + floppy.path() + " ";
    std::string out;
    ASSERT_EQ(test_support::run_host(a + "DOS/FORMAT.COM A: /U <'N.$$$'", &out), 0) << out;
    EXPECT_NE(out.find("1457664 bytes available on disk"), std::string::npos) << out;
    EXPECT_EQ(test_support::run_host("fsck.fat -n " + floppy.path(), &out), 0) << out;
    EXPECT_EQ(test_support::run_host("mdir -i " + floppy.path() + " ::", &out), 0) << out;
    EXPECT_NE(out.find("1 457 664 bytes free"), std::string::npos) << out;
    ASSERT_EQ(test_support::run_host(a + "DOS/COMMAND.COM /c copy 'LIB\\SAMPLE.ZIP' A:SAMPLE.ZIP", &out), 0) << out;
    std::string back;
    EXPECT_EQ(test_support::run_host("mcopy -n -i " + floppy.path() + " ::SAMPLE.ZIP " + host(program, "back.zip"), &out), 0)
        << out;
    EXPECT_TRUE(test_support::file_bytes(program.host_path("back.zip")) == archive);
    EXPECT_EQ(test_support::run_host("fsck.fat -n " + floppy.path(), &out), 0) << out;

    test_support::LoopDevice large(program.host_path("disk10m.img"));
    ASSERT_TRUE(large.attached()) << large.error();
    const std::string b = clean + "PC_FLOPPY_A=" + large.path() + " ";
    // (the program needs a terminal before it boots: script(1) gives it one)
    for (const std::string& tool : {std::string("DOS/FORMAT.COM A: /U <'N.$$$'"),
                                   std::string("DOS/COMMAND.COM /c copy 'LIB\\SAMPLE.ZIP' A:"),
                                   "TERM=xterm script -qec " + kBuild + "/catshell /dev/null </dev/null"}) {
      SCOPED_TRACE(tool);
      const int rc = test_support::run_host(b + tool, &out);
      EXPECT_EQ(rc, pc::kBadSettingExitCode) << out;
      EXPECT_NE(out.find("PC_FLOPPY_A=" + large.path() + ": " + large.path() + " holds 10,485,760 bytes"),
                std::string::npos)
          << out;
      if (tool.rfind("DOS/", 0) == 0) {
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
      }
    }
  }
  EXPECT_TRUE(test_support::file_bytes(program.host_path("disk10m.img")) == large_before);
}

TEST(DosTools, UnzipWritesNothingOutsideTheCurrentDirectory) {
  if (!tool_available("unzip") || !tool_available("python3")) GTEST_SKIP() << "unzip or python3 missing";
  HeadlessProgram program;
  install_tools(program);
  fs::create_directories(program.host_path("WORK/$.TMP"));
  const std::string zip = host(program, "EVIL.ZIP");
  const std::string script =
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1],'w')\n"
      "z.writestr('../escaped.txt','out')\n"
      "z.writestr('/abs.txt','abs')\n"
      "z.writestr('sub/Good Name.text','good')\n"
      "z.writestr('readme.txt','read me')\n"
      "i=zipfile.ZipInfo('link')\n"
      "i.external_attr=0o120777<<16\n"
      "z.writestr(i,'/etc/passwd')\n"
      "z.close()\n";
  const std::string py = host(program, "make.py");
  std::ofstream(py) << script;
  ASSERT_EQ(std::system(("python3 " + py + " " + zip).c_str()), 0);
  ASSERT_EQ(pc::the().dos().change_directory("C:\\WORK\\$.TMP"), 0);
  EXPECT_EQ(pc::run_command("\\unzip \\EVIL.ZIP -o >nul"), 1) << program.screen_text();  // entries refused
  std::vector<std::string> made;
  for (const auto& e : fs::recursive_directory_iterator(program.dir()))
    if (e.is_regular_file() || e.is_symlink()) made.push_back(fs::relative(e.path(), program.dir()).string());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const std::string& s) { return s.rfind("WORK/", 0) == 0; }), 2)
      << ::testing::PrintToString(made);
  EXPECT_EQ(program.read_file("WORK/$.TMP/README.TXT"), "read me");
  EXPECT_EQ(program.read_file("WORK/$.TMP/GOOD_NAM.TEX"), "good");
  EXPECT_FALSE(program.file_exists("WORK/ESCAPED.TXT"));
  EXPECT_FALSE(program.file_exists("ESCAPED.TXT"));
  EXPECT_FALSE(fs::exists("/abs.txt"));
  // DEL empties the work directory from its answer file, output discarded.
  program.write_file("Y.$$$", std::string("Y\x0D\x0A\x1A", 4));
  ASSERT_EQ(pc::the().dos().change_directory("C:\\WORK"), 0);
  EXPECT_EQ(pc::run_command("del $.tmp\\*.* <\\y.$$$ >nul"), 0);
  EXPECT_TRUE(fs::is_empty(program.host_path("WORK/$.TMP")));
}

}  // namespace
