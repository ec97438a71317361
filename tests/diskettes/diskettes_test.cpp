// The diskette library and the copy command, end to end: LIB2DISK with CLEARDSK driving the
// real DOS tools (FORMAT, COPY, REN, FD, DIR, DEL) through the command runner onto diskette
// images, which fsck.fat and mtools then check; FCOPY from the record screen's key C.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include "diskettes/cleardsk.h"
#include "diskettes/fcopy.h"
#include "diskettes/lib2disk.h"
#include "platform/fat/diskettes.h"
#include "platform/pc.h"
#include "runner/runner.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/index/index.h"
#include "runtime/screen/colour.h"
#include "runtime/files/file_ops.h"
#include "runtime/tables/table.h"
#include "runtime/tables/workarea.h"
#include "shell/catshell.h"
#include "tests/support/headless_program.h"
#include "tests/support/loop_device.h"

namespace {

namespace fs = std::filesystem;
using test_support::Ending;
using test_support::HeadlessProgram;

struct Entry {
  std::string catname;
  int disknum;
  size_t size;  // bytes of its archive in C:\LIB; 0: no archive there
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool tool_available(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The archive bytes of an entry: differ per name, so a mixed-up copy shows.
std::string archive_bytes(const std::string& name, size_t size) {
  std::string s(size, '\0');
  uint32_t x = 2166136261u;
  for (char c : name) x = (x ^ uint8_t(c)) * 16777619u;
  for (char& c : s) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = char(x);
  }
  return s;
}

// Diskette folders of their own (the default lies beside the program), the DOS tools on C:,
// a catalogue CATDB with the given entries and the shared variables the screens read.
class DiskPc {
 public:
  DiskPc(const std::vector<Entry>& entries, std::vector<std::string> env = {})
      : floppies_(make_folder()), program_(options(floppies_, std::move(env))) {
    const std::string install = "cd " + std::string(CAT_SOURCE_DIR) + " && scripts/install-tools.sh " +
                                CAT_BINARY_DIR + " " + program_.dir().string() + " >/dev/null";
    EXPECT_EQ(std::system(install.c_str()), 0);
    runner::reset();
    shell::ERRORSYS();
    for (const auto& [name, value] : std::vector<std::pair<const char*, rt::Value>>{
             {"NORM", rt::Value::chr("w/b")}, {"HI", rt::Value::chr("+gr/b")}, {"REVERSE", rt::Value::chr("n/w")},
             {"DATABASE", rt::Value::chr("TrueType")}, {"DRIVE", rt::Value::chr("")},
             {"DEFZIP", rt::Value::boolean(false)}, {"DEFWORK", rt::Value::boolean(false)},
             {"DEFZIPDRIV", rt::Value::chr("C:")}, {"DEFZIPDIR", rt::Value::chr("\\LIB")}}) {
      rt::declare_public(name);
      rt::set_var(name, value);
    }
    rt::create_table("TRUETYPE", {{"NAME", 'C', 30, 0}, {"CATNAME", 'C', 12, 0}, {"DISKNUM", 'N', 3, 0}, {"LIBRARY", 'C', 10, 0}});
    rt::select(1);
    rt::use("TRUETYPE", "CATDB");
    rt::WorkArea& a = rt::current_area();
    fs::create_directories(program_.host_path("LIB"));
    for (const Entry& e : entries) {
      a.append_blank();
      a.replace("NAME", rt::Value::chr("Product " + e.catname));
      a.replace("CATNAME", rt::Value::chr(e.catname));
      a.replace("DISKNUM", rt::Value::number(e.disknum));
      a.replace("LIBRARY", rt::Value::chr("FONTS"));
      if (e.size) program_.write_file("LIB/" + e.catname + ".ZIP", archive_bytes(e.catname, e.size));
    }
    a.flush();
    rt::set_colour("w/b");
    program_.console().keys_for_program_only(true);
  }
  ~DiskPc() { fs::remove_all(floppies_); }

  HeadlessProgram& program() { return program_; }

  // The images a drive was given, in the order inserted.
  std::vector<fs::path> images(char drive) const {
    std::vector<fs::path> out;
    const fs::path folder = floppies_ / std::string(1, drive);
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".IMG") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The files of an image (name -> bytes) with the marker's date, read back with mtools.
  std::map<std::string, std::string> files(const fs::path& image, std::tm* marker_time = nullptr) const {
    const fs::path out = floppies_ / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    std::map<std::string, std::string> found;
    const std::string copy = "mcopy -n -m -i " + image.string() + " '::*' " + out.string() + " 2>/dev/null";
    if (std::system(copy.c_str()) != 0) return found;
    for (const auto& e : fs::directory_iterator(out)) {
      found[e.path().filename().string()] = slurp(e.path());
      if (marker_time && e.path().filename().string().rfind("DISK.", 0) == 0) {
        struct stat st {};
        ::stat(e.path().c_str(), &st);
        localtime_r(&st.st_mtime, marker_time);
      }
    }
    return found;
  }

 private:
  static fs::path make_folder() {
    char pattern[] = "/tmp/floppies-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }
  static HeadlessProgram::Options options(const fs::path& floppies, std::vector<std::string> env) {
    env.push_back("PC_FLOPPY_A=" + (floppies / "A").string());
    env.push_back("PC_FLOPPY_B=" + (floppies / "B").string());
    return {true, env};
  }
  fs::path floppies_;
  HeadlessProgram program_;
};

// Keys for the question screen: date (six digits fill the field), drives, format, start
// number, rebuild, tight.
std::string answers(const std::string& drives, char format = 'Y', const std::string& start = "1",
                    char reindex = 'Y', char tight = 'N') {
  return "063094" + drives + "\r" + format + start + "\r" + reindex + tight;
}

struct Expect {
  char drive;
  size_t image;  // index among the drive's images
  int disk;      // the diskette number it must hold (its archives and DISK.nnn only)
};

struct BuildCase {
  const char* name;
  std::vector<std::string> env;
  std::vector<Entry> entries;
  std::string keys;                 // the whole session, Esc ('\x1b') for Esc
  std::map<char, size_t> images;    // images each drive must have been given
  std::vector<Expect> written;
  std::vector<std::string> headers; // the DISKDIR.TXT headers, in order; empty: no file
};

const std::vector<Entry> kThreeDisks = {
    {"ZETA", 1, 3000}, {"ALPHA", 1, 70000}, {"BETA", 2, 5000}, {"GAMMA", 3, 9000}, {"DELTA", 3, 100}};

// After the questions: a key at each diskette prompt, Esc to leave the viewer, a key after
// "Take out the last disk!".
const std::vector<BuildCase> kBuildCases = {
    {"OneDriveThreeDisks", {}, kThreeDisks, answers("A") + "xxx" + "\x1b" + "x", {{'A', 3}},
     {{'A', 0, 1}, {'A', 1, 2}, {'A', 2, 3}}, {"  1", "  2", "  3"}},
    // Disk 2 goes into B without a prompt; both drives get new disks at each prompt.
    {"TwoDrivesInTurn", {}, kThreeDisks, answers("AB") + "xx" + "\x1b" + "x", {{'A', 2}, {'B', 2}},
     {{'A', 0, 1}, {'B', 0, 2}, {'A', 1, 3}}, {"  1", "  2", "  3"}},
    // U: the unformatted new disk cannot be emptied by DEL, the question offers a format (F);
    // F at the next prompt formats without a question.
    {"UnformattedAfterUIsFormattedOnRequest", {}, kThreeDisks, answers("A") + "U" + "F" + "F" + "x" + "\x1b" + "x",
     {{'A', 3}}, {{'A', 0, 1}, {'A', 1, 2}, {'A', 2, 3}}, {"  1", "  2", "  3"}},
    // Emptying a formatted new disk with DEL passes at once.
    {"DeleteInsteadOfFormat", {"PC_FLOPPY_NEW=formatted"}, kThreeDisks, answers("A", 'N') + "xxx" + "\x1b" + "x",
     {{'A', 3}}, {{'A', 0, 1}, {'A', 1, 2}, {'A', 2, 3}}, {"  1", "  2", "  3"}},
    // Esc at the first prompt: nothing prepared, the viewer finds no listing and returns at once.
    {"EscAtFirstPrompt", {}, kThreeDisks, answers("A") + "\x1b" + "x", {}, {}, {}},
    {"EscAtLaterPrompt", {}, kThreeDisks, answers("A") + "x\x1b" + "\x1b" + "x", {{'A', 1}}, {{'A', 0, 1}}, {"  1"}},
    {"StartNumberSkipsLowerDisks", {}, {{"NULL", 0, 10}, {"ONE", 1, 10}, {"TWO", 2, 20}, {"THREE", 3, 30}},
     answers("A", 'Y', "2") + "xx" + "\x1b" + "x", {{'A', 2}}, {{'A', 0, 2}, {'A', 1, 3}}, {"  2", "  3"}},
    // No entry carries the start number: no prompt; the end steps list the empty drive.
    {"StartNumberNotFound", {}, kThreeDisks, answers("A", 'Y', "9") + "\x1b" + "x", {}, {}, {"  9"}},
    // The first disk carries bad sectors and formats short: replaced after a key.
    {"BadDiskReplaced", {"PC_FLOPPY_BAD=1"}, {{"ONE", 1, 4000}}, answers("A") + "x" + "x" + "\x1b" + "x",
     {{'A', 2}}, {{'A', 1, 1}}, {"  1"}},
    // A drive typed twice, or a blank between letters, is refused and asked again.
    {"RepeatedDriveAskedAgain", {}, {{"ONE", 1, 4000}},
     "063094AA\rY1\rYN" + std::string("x") + "\r" + "A\x19\r\r\r\r\r" + "x" + "\x1b" + "x", {{'A', 1}},
     {{'A', 0, 1}}, {"  1"}},
    {"BlankBetweenDrivesAskedAgain", {}, {{"ONE", 1, 4000}},
     "063094A B\rY1\rYN" + std::string("x") + "\r" + "A\x19\r\r\r\r\r" + "x" + "\x1b" + "x", {{'A', 1}},
     {{'A', 0, 1}}, {"  1"}},
    // Archives that do not arrive are reported, a key each: one missing from the library,
    // one that no longer fits the diskette.
    {"MissingAndTooLargeReported", {}, {{"BIG1", 1, 900000}, {"BIG2", 1, 900000}, {"GONE", 1, 0}},
     answers("A") + "x" + "yy" + "\x1b" + "x", {{'A', 1}}, {{'A', 0, 1}}, {"  1"}},
    // Library file names that could change the command line are never copied (a key each).
    {"HostileNamesRefused", {}, {{"A>B", 1, 0}, {"X&DRIVE", 1, 0}, {"TWO WORD", 1, 0}, {"NINECHARS", 1, 0},
                                 {"OK", 1, 500}},
     answers("A") + "x" + "yyyy" + "\x1b" + "x", {{'A', 1}}, {{'A', 0, 1}}, {"  1"}},
    // The tight-memory route copies through the runner.
    {"TightMemoryCopiesThroughRunner", {}, kThreeDisks, answers("A", 'Y', "1", 'Y', 'Y') + "xxx" + "\x1b" + "x",
     {{'A', 3}}, {{'A', 0, 1}, {'A', 1, 2}, {'A', 2, 3}}, {"  1", "  2", "  3"}},
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class Build : public ::testing::TestWithParam<BuildCase> {};

TEST_P(Build, WritesEachDisketteWithItsArchivesMarkerAndListing) {
  if (!tool_available("fsck.fat") || !tool_available("mcopy")) GTEST_SKIP() << "dosfstools or mtools missing";
  const BuildCase& c = GetParam();
  DiskPc pc(c.entries, c.env);
  HeadlessProgram& p = pc.program();
  for (char k : c.keys) {
    if (k == '\x1b') p.press("Esc");
    else if (k == '\r') p.press("Enter");
    else if (k == '\x19') p.press("Ctrl-Y");
    else p.type(std::string(1, k));
  }
  const auto result = p.run([] { diskettes::LIB2DISK("35HD"); });
  ASSERT_EQ(result.ending, Ending::kReturned) << p.screen_text();
  EXPECT_EQ(p.console().keys_left(), 0u) << "a prompt was skipped";
  EXPECT_NE(p.row_text(5).find("Take out the last disk!"), std::string::npos) << p.screen_text();

  for (char drive : {'A', 'B'}) {
    const size_t want = c.images.count(drive) ? c.images.at(drive) : 0;
    EXPECT_EQ(pc.images(drive).size(), want) << drive;
  }
  for (const Expect& w : c.written) {
    const auto images = pc.images(w.drive);
    ASSERT_LT(w.image, images.size());
    const fs::path& image = images[w.image];
    EXPECT_EQ(std::system(("fsck.fat -n " + image.string() + " >/dev/null 2>&1").c_str()), 0) << image;
    std::tm marker{};
    const auto files = pc.files(image, &marker);
    std::map<std::string, std::string> want;
    char disk_name[16];
    std::snprintf(disk_name, sizeof disk_name, "DISK.%03d", w.disk);
    for (const Entry& e : c.entries) {
      bool fits = e.size > 0 && e.catname.find_first_of("><& ") == std::string::npos && e.catname.size() <= 8;
      if (e.catname == "BIG2") fits = false;
      if (e.disknum == w.disk && fits) want[e.catname + ".ZIP"] = archive_bytes(e.catname, e.size);
    }
    for (const auto& [name, bytes] : want) {
      ASSERT_TRUE(files.count(name)) << image << " lacks " << name;
      EXPECT_TRUE(files.at(name) == bytes) << name << " differs on " << image;
    }
    ASSERT_TRUE(files.count(disk_name)) << image;
    EXPECT_EQ(files.size(), want.size() + 1) << image;
    EXPECT_EQ(marker.tm_year, 94);
    EXPECT_EQ(marker.tm_mon, 5);
    EXPECT_EQ(marker.tm_mday, 30);
    EXPECT_EQ(marker.tm_hour * 3600 + marker.tm_min * 60 + marker.tm_sec, 0);
  }

  if (c.headers.empty()) {
    EXPECT_FALSE(p.file_exists("DISKDIR.TXT"));
  } else {
    const std::string listing = p.read_file("DISKDIR.TXT");
    std::vector<std::string> headers;
    for (size_t at = 0; (at = listing.find("******  TrueType Disk# ", at)) != std::string::npos; ++at)
      headers.push_back(listing.substr(at + 23, 3));
    EXPECT_EQ(headers, c.headers) << listing;
    for (const Expect& w : c.written) {
      char line[32];
      std::snprintf(line, sizeof line, "DISK     %03d", w.disk);
      EXPECT_NE(listing.find(line), std::string::npos) << listing;
    }
  }
  // The answer files as FORMAT and DEL read them.
  EXPECT_EQ(p.read_file("N.$$$"), std::string("\r\n\r\nn\r\n\x1a"));
  EXPECT_EQ(p.read_file("Y.$$$"), std::string("y\r\n\x1a"));
  // Nothing a hostile name could have made on C:.
  for (const char* stray : {"B.zip", "B", "WORD.zip", "DRIVE.zip", "OUT.ZIP"}) EXPECT_FALSE(p.file_exists(stray)) << stray;
}

INSTANTIATE_TEST_SUITE_P(Diskettes, Build, ::testing::ValuesIn(kBuildCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the operator reads at the points where the run waits for a key: the run is stopped
// there by giving it no more keys.
struct WaitCase {
  const char* name;
  std::vector<std::string> env;
  std::vector<Entry> entries;
  std::string keys;
  int row;
  std::string shown;
};

const std::vector<WaitCase> kWaitCases = {
    {"NotCopied", {}, {{"GONE", 1, 0}}, answers("A") + "x", -1, "GONE.zip was not copied!"},
    {"HostileName", {}, {{"A>B", 1, 0}}, answers("A") + "x", -1, "Product A>B: library file name \"A>B\""},
    {"DisketteScrewedUp", {"PC_FLOPPY_BAD=1"}, {{"ONE", 1, 10}}, answers("A") + "x", 24,
     "Diskette screwed up! Replace!"},
    {"ReplaceOrFormat", {}, {{"ONE", 1, 10}}, answers("A", 'N') + "x", 22,
     "Diskette screwed up! Replace (R) or Format (F)? F"},
    {"Prompt", {}, {{"ONE", 1, 10}}, answers("A"), -1, "Insert new disk(s). Press any key to continue."},
    {"RepeatedDrive", {}, {{"ONE", 1, 10}}, "063094AA\rY1\rYN", -1, "Each drive only once, please."},
    {"NoDrive", {}, {{"ONE", 1, 10}}, "063094 \rY1\rYN", -1, "Type at least one drive letter."},
    {"HardDisk", {}, {{"ONE", 1, 10}}, "063094C\rY1\rYN", -1, "C: is not a diskette drive. Use A or B."},
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class Waits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(Waits, ShowsWhyItWaits) {
  const WaitCase& c = GetParam();
  DiskPc pc(c.entries, c.env);
  HeadlessProgram& p = pc.program();
  for (char k : c.keys) {
    if (k == '\r') p.press("Enter");
    else p.type(std::string(1, k));
  }
  const auto result = p.run([] { diskettes::LIB2DISK("35HD"); });
  ASSERT_EQ(result.ending, Ending::kInputExhausted) << p.screen_text();
  if (c.row >= 0)
    EXPECT_EQ(p.row_text(c.row).rfind(c.shown, 0), 0u) << p.screen_text();
  else
    EXPECT_NE(p.screen_text().find(c.shown), std::string::npos) << p.screen_text();
}

INSTANTIATE_TEST_SUITE_P(Diskettes, Waits, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A real drive as A: (a loop device standing in for a USB floppy drive): the run formats the
// diskette the operator put in, in place, and writes it; no image file is made. With the
// drive empty, the diskette is asked for again.
TEST(RealDrive, ALibraryRunWritesTheDisketteInTheDriveAndAnEmptyDriveIsAskedFor) {
  SKIP_WITHOUT_LOOP_DEVICES();
  if (!tool_available("fsck.fat") || !tool_available("mcopy")) GTEST_SKIP() << "dosfstools or mtools missing";
  char folder[] = "/tmp/realdrive-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  struct Remove {
    fs::path p;
    ~Remove() { fs::remove_all(p); }
  } remove{folder};
  const fs::path medium = fs::path(folder) / "diskette.img";
  test_support::write_backing_file(medium, 1474560, 21);  // what an old diskette held
  test_support::LoopDevice loop(medium);
  ASSERT_TRUE(loop.attached()) << loop.error();
  const std::vector<Entry> entries = {{"ZETA", 1, 3000}, {"ALPHA", 1, 70000}, {"BETA", 2, 5000}};
  {
    DiskPc pc(entries, {"PC_FLOPPY_A=" + loop.path()});
    HeadlessProgram& p = pc.program();
    for (char k : answers("A") + "x") p.type(std::string(1, k));
    p.press("Esc");  // at the prompt for diskette 2
    p.press("Esc");  // the listing
    p.type("x");
    const auto result = p.run([] { diskettes::LIB2DISK("35HD"); });
    ASSERT_EQ(result.ending, Ending::kReturned) << p.screen_text();
    EXPECT_EQ(p.console().keys_left(), 0u);
    EXPECT_TRUE(pc.images('A').empty());
    EXPECT_EQ(std::system(("fsck.fat -n " + loop.path() + " >/dev/null 2>&1").c_str()), 0);
    std::tm marker{};
    const auto files = pc.files(loop.path(), &marker);
    EXPECT_EQ(files.size(), 3u);
    ASSERT_TRUE(files.count("ZETA.ZIP") && files.count("ALPHA.ZIP") && files.count("DISK.001"));
    EXPECT_TRUE(files.at("ZETA.ZIP") == archive_bytes("ZETA", 3000));
    EXPECT_TRUE(files.at("ALPHA.ZIP") == archive_bytes("ALPHA", 70000));
    EXPECT_EQ(marker.tm_year * 10000 + marker.tm_mon * 100 + marker.tm_mday, 940530);
    const std::string listing = p.read_file("DISKDIR.TXT");
    EXPECT_NE(listing.find("******  TrueType Disk#   1  ******"), std::string::npos) << listing;
    EXPECT_NE(listing.find("DISK     001"), std::string::npos) << listing;
  }
  ASSERT_TRUE(loop.change_medium(""));
  DiskPc pc(entries, {"PC_FLOPPY_A=" + loop.path()});
  HeadlessProgram& p = pc.program();
  for (char k : answers("A") + "x") p.type(std::string(1, k));
  ASSERT_EQ(p.run([] { diskettes::LIB2DISK("35HD"); }).ending, Ending::kInputExhausted);
  EXPECT_EQ(p.row_text(24).rfind("Diskette screwed up! Replace!", 0), 0u) << p.screen_text();
  EXPECT_NE(p.screen_text().find("Not ready"), std::string::npos) << p.screen_text();
  EXPECT_EQ(fs::file_size(medium), 0u);
}

TEST(Fcopy, CopiesTheArchiveAndKeepsThePathsTrimmedInCapitals) {
  DiskPc pc({{"SAMPLE", 1, 4321}});
  HeadlessProgram& p = pc.program();
  fs::create_directories(p.host_path("WORK"));
  rt::area(1).go_top();
  // Proposals "A:" first; typed in small letters with trailing backslashes.
  p.press("Ctrl-Y");
  p.type("c:\\lib\\\\");
  p.press("Enter");
  p.press("Ctrl-Y");
  p.type("c:\\work\\");
  p.press("Enter");
  ASSERT_EQ(p.run([] { diskettes::FCOPY(); }).ending, Ending::kReturned) << p.screen_text();
  EXPECT_TRUE(p.read_file("WORK/SAMPLE.ZIP") == archive_bytes("SAMPLE", 4321));
  EXPECT_EQ(rt::get_var("DEFZIP").str, "C:\\LIB");
  EXPECT_EQ(rt::get_var("DEFWORK").str, "C:\\WORK");
  const std::string mem = p.read_file("DEFAULT.MEM");
  EXPECT_NE(mem.find("C:\\LIB"), std::string::npos);
  EXPECT_NE(mem.find("C:\\WORK"), std::string::npos);

  // Next time the answers are proposed; Esc keeps them, and the copy still runs.
  fs::remove(p.host_path("WORK/SAMPLE.ZIP"));
  p.press("Esc");
  p.press("Esc");
  ASSERT_EQ(p.run([] { diskettes::FCOPY(); }).ending, Ending::kReturned) << p.screen_text();
  EXPECT_TRUE(p.file_exists("WORK/SAMPLE.ZIP"));
}

TEST(Fcopy, ProposesTheSourceByEditionAndEarlierAnswer) {
  const struct {
    const char* database;
    rt::Value defzip;
    std::string proposed;  // the field on row 5 after the question
  } cases[] = {
      {"TrueType", rt::Value::boolean(false), "A:" + std::string(28, ' ')},
      {"TrueType", rt::Value::chr("C:\\LIB"), "C:\\LIB" + std::string(24, ' ')},
      {"TrueType", rt::Value::chr(std::string(40, 'X')), std::string(30, 'X')},
      {"MULTILIB", rt::Value::boolean(false), "D:" + std::string(28, ' ')},
      {"MULTILIB", rt::Value::chr("E:\\OLD"), "E:\\FONTS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proposed);
    DiskPc pc({{"SAMPLE", 1, 10}});
    HeadlessProgram& p = pc.program();
    rt::set_var("DATABASE", rt::Value::chr(c.database));
    rt::set_var("DEFZIP", c.defzip);
    rt::area(1).go_top();
    ASSERT_EQ(p.run([] { diskettes::FCOPY(); }).ending, Ending::kInputExhausted);
    const std::string question = " Where is SAMPLE.ZIP located? ";
    EXPECT_EQ(p.row_bytes(5).substr(0, question.size() + c.proposed.size()), question + c.proposed);
  }
}

TEST(Fcopy, TheRootOfADriveLosesItsBackslash) {
  DiskPc pc({{"ROOTED", 1, 77}});
  HeadlessProgram& p = pc.program();
  p.write_file("ROOTED.ZIP", "root");
  fs::create_directories(p.host_path("OUT"));
  rt::area(1).go_top();
  p.press("Ctrl-Y");
  p.type("c:\\");
  p.press("Enter");
  p.press("Ctrl-Y");
  p.type("C:\\OUT");
  p.press("Enter");
  ASSERT_EQ(p.run([] { diskettes::FCOPY(); }).ending, Ending::kReturned);
  EXPECT_EQ(rt::get_var("DEFZIP").str, "C:");
  EXPECT_EQ(p.read_file("OUT/ROOTED.ZIP"), "root");
}

TEST(Fcopy, EscAtEitherQuestionKeepsTheEarlierValueAndTheCopyGoesOn) {
  DiskPc pc({{"SAMPLE", 1, 600}});
  HeadlessProgram& p = pc.program();
  fs::create_directories(p.host_path("WORK"));
  rt::set_var("DEFZIP", rt::Value::chr("C:\\LIB"));
  rt::set_var("DEFWORK", rt::Value::chr("C:\\WORK"));
  rt::area(1).go_top();
  // Something else typed into each field, then Esc.
  p.press("Ctrl-Y");
  p.type("Z:\\ELSEWHERE");
  p.press("Esc");
  p.press("Ctrl-Y");
  p.type("Q:\\NOWHERE");
  p.press("Esc");
  ASSERT_EQ(p.run([] { diskettes::FCOPY(); }).ending, Ending::kReturned) << p.screen_text();
  EXPECT_EQ(rt::get_var("DEFZIP").str, "C:\\LIB");
  EXPECT_EQ(rt::get_var("DEFWORK").str, "C:\\WORK");
  const std::string mem = p.read_file("DEFAULT.MEM");
  EXPECT_EQ(mem.find("ELSEWHERE"), std::string::npos);
  EXPECT_EQ(mem.find("NOWHERE"), std::string::npos);
  EXPECT_TRUE(p.read_file("WORK/SAMPLE.ZIP") == archive_bytes("SAMPLE", 600));
}

// After the copy the destination is looked at: missing, or of another size than the archive,
// the archive is named as not copied and a key is waited for; a good copy shows nothing.
TEST(Fcopy, ACopyThatDidNotArriveIsNamedAndAGoodOneShowsNothing) {
  const struct {
    const char* name;
    size_t size;         // the archive in C:\LIB, 0: none
    std::string target;  // DEFWORK
    bool copied;
  } cases[] = {
      {"good copy", 5000, "C:\\WORK", true},
      {"folder that does not exist", 5000, "C:\\NOSUCH", false},
      {"archive missing, an older copy there", 0, "C:\\WORK", false},
      {"diskette too small", 1500000, "A:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DiskPc pc({{"SAMPLE", 1, c.size}}, {"PC_FLOPPY_NEW=formatted"});
    HeadlessProgram& p = pc.program();
    ASSERT_EQ(pc::insert_new_diskette(0), 0);
    fs::create_directories(p.host_path("WORK"));
    p.write_file("WORK/SAMPLE.ZIP", "older");
    rt::set_var("DEFZIP", rt::Value::chr("C:\\LIB"));
    rt::set_var("DEFWORK", rt::Value::chr(c.target));
    rt::area(1).go_top();
    p.press({"Enter", "Enter"});
    const auto result = p.run([] { diskettes::FCOPY(); });
    const std::string screen = p.screen_text();
    if (c.copied) {
      EXPECT_EQ(result.ending, Ending::kReturned) << screen;
      EXPECT_EQ(screen.find("not copied"), std::string::npos) << screen;
      continue;
    }
    ASSERT_EQ(result.ending, Ending::kInputExhausted) << screen;
    EXPECT_NE(screen.find("SAMPLE.ZIP was not copied!"), std::string::npos) << screen;  // and waits
  }
}

TEST(Fcopy, AHostileLibraryNameNeverReachesTheCommandLine) {
  for (const char* name : {"A>OUT", "X|Y", "P&Q", "SEMI;X", "Q\"T", "A+B", "TWO WORD", "NINECHARS", "..\\UP"}) {
    SCOPED_TRACE(name);
    DiskPc pc({{name, 1, 0}});
    HeadlessProgram& p = pc.program();
    rt::area(1).go_top();
    const auto result = p.run([] { diskettes::FCOPY(); });  // no key: it stops at the message
    ASSERT_EQ(result.ending, Ending::kInputExhausted);
    EXPECT_NE(p.screen_text().find("Product " + std::string(name) + ": library file name"), std::string::npos)
        << p.screen_text();
    EXPECT_FALSE(p.file_exists("DEFAULT.MEM")) << "no question was asked";
    EXPECT_FALSE(p.file_exists("OUT.ZIP")) << "nothing ran";
  }
}

}  // namespace

namespace {

// CLEARDSK on a write-protected diskette that still holds a file: neither FORMAT nor DEL can
// empty it, so the operator is kept at the recovery question until another diskette is in.
TEST(Cleardsk, AWriteProtectedDisketteIsNeverTakenAndStaysAsItWas) {
  if (!tool_available("fsck.fat") || !tool_available("mcopy")) GTEST_SKIP() << "dosfstools or mtools missing";
  const struct {
    const char* format;
    std::vector<std::string> keys;  // at the recovery prompt
    int question_row;
    const char* question;
  } cases[] = {
      {"Y", {"x"}, 24, "Diskette screwed up! Replace!"},
      {"N", {"R"}, 22, "Diskette screwed up! Replace (R) or Format (F)?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    DiskPc pc({}, {"PC_FLOPPY_NEW=formatted"});
    HeadlessProgram& p = pc.program();
    ASSERT_EQ(pc::insert_new_diskette(0), 0);
    p.write_file("KEEP.TXT", "kept");
    rt::copy_file("C:\\KEEP.TXT", "A:KEEP.TXT");
    const fs::path image = pc.images('A').at(0);
    fs::permissions(image, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string before = slurp(image);
    for (const auto& [name, value] : std::vector<std::pair<const char*, rt::Value>>{
             {"FORMAT", rt::Value::chr(c.format)}, {"DRIVE", rt::Value::chr("A")}, {"DR", rt::Value::number(1)},
             {"MAXBYTES", rt::Value::number(1457664)}})
      rt::set_var(name, value);
    diskettes::write_answer_files();
    // First stopped at the question, then answered.
    ASSERT_EQ(p.run([] { diskettes::CLEARDSK(); }).ending, Ending::kInputExhausted);
    EXPECT_EQ(p.row_text(c.question_row).rfind(c.question, 0), 0u) << p.screen_text();
    EXPECT_EQ(pc.images('A').size(), 1u);
    // Run again with the answer: the same question, then another diskette is taken.
    for (const auto& k : c.keys) p.press(k);
    ASSERT_EQ(p.run([] { diskettes::CLEARDSK(); }).ending, Ending::kReturned) << p.screen_text();
    EXPECT_EQ(p.console().keys_left(), 0u);
    const auto images = pc.images('A');
    ASSERT_GE(images.size(), 2u);
    EXPECT_TRUE(slurp(image) == before) << "the protected diskette was written";
    EXPECT_EQ(pc.files(image).count("KEEP.TXT"), 1u);
    EXPECT_TRUE(pc.files(images.back()).empty());
    EXPECT_EQ(std::system(("fsck.fat -n " + images.back().string() + " >/dev/null 2>&1").c_str()), 0);
  }
}

}  // namespace
