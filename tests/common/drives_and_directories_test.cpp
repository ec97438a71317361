// The program's drive, directory and argument helpers, and the environment it starts with.
#include "common/drives_and_directories.h"
#include "tests/dos/dos_fixture.h"

class HelpersTest : public DosTest {
 protected:
  // The program lies in C:\CATDIRS and is started from the root of drive A.
  pc::Dos& start(std::vector<std::string> env = {}, std::vector<std::string> args = {}) {
    // An empty file is enough for the program path to exist on the host.
    put("CATDIRS/CATSHELL.EXE", "");
    fs::create_directories(root_ / "FLOPPY");
    // Drive A is the FLOPPY folder, so starting in FLOPPY puts the program at the root of A.
    env.push_back("PC_DRIVE_A=" + (root_ / "FLOPPY").string());
    return boot(std::move(env), "FLOPPY", (root_ / "CATDIRS/CATSHELL.EXE").string(), std::move(args));
  }
};

TEST_F(HelpersTest, StartDriveAndProgramPath) {
  start({}, {"/m", "extra"});
  EXPECT_EQ(dos::CURDRIVE(), 0);
  EXPECT_EQ(dos::CURDRV(), "A:");
  EXPECT_EQ(dos::CURDIR(), "") << "the root gives the empty text";
  EXPECT_EQ(dos::_GETARGV(0), "C:\\CATDIRS\\CATSHELL.EXE");
  EXPECT_EQ(dos::_GETARGV(), "C:\\CATDIRS\\CATSHELL.EXE");
  EXPECT_EQ(dos::_GETARGV(1), "/m");
  EXPECT_EQ(dos::_GETARGV(2), "extra");
  // Indices past the last argument, and negative ones, give the empty text.
  EXPECT_EQ(dos::_GETARGV(3), "");
  EXPECT_EQ(dos::_GETARGV(5), "");
  EXPECT_EQ(dos::_GETARGV(-1), "");
}

TEST_F(HelpersTest, ProgramEnvironment) {
  start({}, {"/M"});
  auto& m = pc::the().machine();
  // The DOS tools lie in the folder DOS beside the program.
  EXPECT_EQ(m.getenv("COMSPEC"), "C:\\CATDIRS\\DOS\\COMMAND.COM");
  EXPECT_EQ(m.getenv("PATH"), "C:\\CATDIRS\\DOS;C:\\CATDIRS");
  EXPECT_EQ(m.program_path(), "C:\\CATDIRS\\CATSHELL.EXE");
  // The command tail keeps the blank before the first argument.
  EXPECT_EQ(m.command_tail(), " /M");
  // The host's COMSPEC wins when it is set.
  start({"COMSPEC=D:\\DOS\\COMMAND.COM"});
  EXPECT_EQ(pc::the().machine().getenv("COMSPEC"), "D:\\DOS\\COMMAND.COM");
}

TEST_F(HelpersTest, ProgramPathKeepsLinksAsStarted) {
  fs::create_directories(root_ / "CATDIRS");
  fs::create_directory_symlink(root_ / "CATDIRS", root_ / "LINKED");
  put("CATDIRS/CATSHELL.EXE", "");
  // The "." step is dropped, but the link's name stays; it does not become CATDIRS.
  boot({}, "SUB", (root_ / "LINKED/./CATSHELL.EXE").string());
  EXPECT_EQ(dos::_GETARGV(0), "C:\\LINKED\\CATSHELL.EXE");
}

TEST_F(HelpersTest, SetDriveAndDirectories) {
  start();
  fs::create_directories(root_ / "CATDIRS/FONTS");
  struct Case {
    std::string drive_text;
    std::string after;
  };
  // The cases run in order, each starting from the drive the one before left: text that names no
  // usable drive still returns true and keeps C:, and only the first letter of "a:\anything"
  // counts.
  const Case cases[] = {
      {"c", "C:"}, {"", "C:"}, {"Q:", "C:"}, {"1", "C:"}, {"a:\\anything", "A:"}, {"C:", "C:"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(dos::SETDRV(c.drive_text)) << c.drive_text;
    EXPECT_EQ(dos::CURDRV(), c.after) << c.drive_text;
  }
  dos::SETDRIVE(256);  // the low byte names A:
  EXPECT_EQ(dos::CURDRV(), "A:");
  // A negative number leaves A: current.
  dos::SETDRIVE(-1);
  EXPECT_EQ(dos::CURDRV(), "A:");
  // Drive numbers count from 0 for A:, so 2 makes C: current for the directory steps below.
  dos::SETDRIVE(2);

  EXPECT_EQ(dos::CD("\\CATDIRS\\FONTS"), 0);
  EXPECT_EQ(dos::CURDIR(), "CATDIRS\\FONTS");
  EXPECT_EQ(dos::CURDIR("c"), "CATDIRS\\FONTS");
  EXPECT_EQ(dos::CURDIR("A"), "");
  EXPECT_EQ(dos::CURDIR("Q"), "") << "no such drive";
  // Failing on another drive still sets the DOS error.
  EXPECT_EQ(dos::CD("A:\\NOWHERE"), -1);
  EXPECT_EQ(pc::the().dos().last_error(), pc::err::kPathNotFound);
  EXPECT_EQ(dos::CD("\\CATDIRS\\MISSING"), -1);
  EXPECT_EQ(dos::CURDIR(), "CATDIRS\\FONTS") << "a failed CD changes nothing";

  // A relative name is made inside the current directory, CATDIRS\FONTS.
  EXPECT_EQ(dos::MD("$.TMP"), 0);
  EXPECT_TRUE(fs::is_directory(root_ / "CATDIRS/FONTS/$.TMP"));
  put("CATDIRS/FONTS/$.TMP/KEEP.TXT", "k");
  EXPECT_EQ(dos::MD("$.TMP"), -1) << "exists already";
  EXPECT_EQ(pc::the().dos().last_error(), pc::err::kAccessDenied);
  EXPECT_EQ(get("CATDIRS/FONTS/$.TMP/KEEP.TXT"), "k");
  EXPECT_EQ(dos::CD("$.TMP"), 0);
  EXPECT_EQ(dos::CURDIR(), "CATDIRS\\FONTS\\$.TMP");
  // This changes A:'s directory only.
  EXPECT_EQ(dos::CD("A:\\"), 0);
  EXPECT_EQ(dos::CURDRV(), "C:") << "CD leaves the current drive";
}
