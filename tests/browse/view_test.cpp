// The archive viewer reached with V from the record screen, on the real unzip adapter, the
// command runner and COMMAND.COM: the location question, the work directory, the list of the
// unpacked files, the text viewer, printing, the pending Esc that also leaves the record
// screen, the answer file and the emptied work directory; and the paths that must unpack
// nothing: a name or location that is no DOS name, a work directory that cannot be made, a
// missing archive.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "browse/custedit.h"
#include "common/drives_and_directories.h"
#include "platform/pc.h"
#include "browse/view.h"
#include "runtime/screen/achoice.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen.h"
#include "runtime/expr/variables.h"
#include "runtime/index/index.h"
#include "runtime/tables/workarea.h"
#include "tests/browse/browse_fixture.h"

namespace browse_test {
namespace {

namespace fs = std::filesystem;
using test_support::Ending;

struct ZipEntry {
  std::string name, bytes;
};

bool have_tools() {
  return std::system("command -v unzip >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") == 0;
}

// A record screen on one entry whose archive is GOTHPRO.ZIP, the program in C:\CAT with the
// DOS tools installed (COMMAND.COM in C:\DOS, unzip beside the program), the archive made in
// C:\LIB with the entries given (all dated 03/15/94), PRN printing into a host file.
class ViewPc {
 public:
  explicit ViewPc(const std::vector<ZipEntry>* archive, const std::string& catname = "GOTHPRO",
                  bool multilib = false)
      : printed_(printed_path()), pc_(setup(catname, printed_, multilib)) {
    const std::string install = "cd " + std::string(CAT_SOURCE_DIR) + " && scripts/install-tools.sh " +
                                std::string(CAT_BINARY_DIR) + " " + pc_.dir().string() + " >/dev/null";
    EXPECT_EQ(std::system(install.c_str()), 0);
    fs::create_directories(pc_.host_path("CAT"));
    fs::copy_file(pc_.host_path("unzip"), pc_.host_path("CAT/unzip"));
    fs::remove(pc_.host_path("unzip"));
    fs::create_directories(pc_.host_path("LIB"));
    if (archive) make_zip(*archive);
    rt::declare_public("DEFZIP");
    rt::declare_public("EXEDIR");
    rt::set_var("EXEDIR", rt::Value::chr("\\CAT"));
  }

  BrowsePc& pc() { return pc_; }

  test_support::RunResult run(const std::vector<std::string>& keys) {
    for (const auto& k : keys) {
      if (k.size() > 1 && k != "Ctrl-Y" && k != "Enter" && k != "Esc") pc_.type(k);
      else pc_.press(k);
    }
    return pc_.run([] {
      rt::select(1);
      rt::set_index({"NAME"});
      // The catalogue lies in C:\, the program in C:\CAT, as after start-up.
      if (dos::CD("\\CAT") != 0) ADD_FAILURE() << "no C:\\CAT";
      browse::CUSTEDIT();
    });
  }

  // The screen text between two columns of a row.
  std::string cells(int row, int from, int to) const { return pc_.cells(row, from, to); }

  std::set<std::string> files_in(const std::string& folder) const {
    std::set<std::string> names;
    const fs::path p = pc_.host_path(folder);
    if (fs::is_directory(p))
      for (const auto& e : fs::directory_iterator(p)) names.insert(e.path().filename().string());
    return names;
  }

  // What the print command received, once it has finished writing.
  ~ViewPc() { fs::remove(printed_); }

  bool printed_anything() const { return fs::exists(printed_); }
  std::string printed(size_t expected_size) const {
    for (int i = 0; i < 100; ++i) {
      std::ifstream in(printed_, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), {});
      if (bytes.size() >= expected_size) return bytes;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return {};
  }

 private:
  // A host file outside drive C: for what PRN receives; it does not exist before printing.
  static std::string printed_path() {
    char pattern[] = "/tmp/view-printed-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    fs::remove(pattern);
    return pattern;
  }

  static Catalogue setup(const std::string& catname, const std::string& printed, bool multilib) {
    Catalogue c;
    c.multilib = multilib;
    if (multilib) c.fields.push_back({"LIBRARY", 'C', 12, 0});
    Entry e;
    e.name = "Gothic Pro";
    e.vendor = "Quill Type";
    e.type = "Serif";
    e.catname = catname;
    e.disknum = 7;
    c.entries = {e};
    c.host_env = {"PC_PRINT=tee " + printed};
    return c;
  }

  void make_zip(const std::vector<ZipEntry>& entries) {
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string data = pc_.host_path("entry" + std::to_string(i)).string();
      std::ofstream(data, std::ios::binary) << entries[i].bytes;
      script += "i=zipfile.ZipInfo('" + entries[i].name + "',(1994,3,15,10,30,0))\n";
      script += "z.writestr(i,open('" + data + "','rb').read())\n";
    }
    script += "z.close()\n";
    const std::string py = pc_.host_path("make.py").string();
    std::ofstream(py) << script;
    EXPECT_EQ(std::system(("python3 " + py + " " + pc_.host_path("LIB/GOTHPRO.ZIP").string()).c_str()), 0);
    for (size_t i = 0; i < entries.size(); ++i) fs::remove(pc_.host_path("entry" + std::to_string(i)));
    fs::remove(py);
  }

  std::string printed_;
  BrowsePc pc_;
};

const std::vector<std::string> kToTheList = {"V", "c:\\lib\\", "Ctrl-Y", "Enter"};

const std::string kReadme = "Gothic Pro\r\nA bold display face.\r\n";

TEST(ArchiveViewer, LocationQuestionProposesTheLastAnswerOrDriveA) {
  struct Case {
    const char* what;
    bool set_before;
    std::string defzip;
    std::string shown;
    bool multilib = false;
  };
  const Case cases[] = {
      {"never set", false, "", "A:" + std::string(28, ' ')},
      {"set before", true, "C:\\LIB", "C:\\LIB" + std::string(24, ' ')},
      {"longer than the field", true, "C:\\" + std::string(40, 'X'), "C:\\" + std::string(27, 'X')},
      {"multi-library edition, never set", false, "", "D:" + std::string(28, ' '), true},
      {"multi-library edition: the drive and the entry's library", true, "H:\\OLD\\PLACE",
       "H:\\FONTS2" + std::string(21, ' '), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewPc v(nullptr, "GOTHPRO", c.multilib);
    if (c.set_before) rt::set_var("DEFZIP", rt::Value::chr(c.defzip));
    if (c.multilib) {
      rt::select(1);
      rt::current_area().replace("LIBRARY", rt::Value::chr("FONTS2"));
    }
    EXPECT_EQ(v.run({"V"}).ending, Ending::kInputExhausted);
    EXPECT_EQ(v.cells(5, 1, 60), "Where is GOTHPRO.ZIP located? " + c.shown) << v.pc().screen_text();
  }
}

TEST(ArchiveViewer, ListsTheUnpackedFilesInThirtyColumnLines) {
  if (!have_tools()) GTEST_SKIP() << "unzip or python3 missing";
  const std::vector<ZipEntry> archive = {
      {"README.TXT", kReadme}, {"GOTHICPR.TTF", std::string(20000, 'f')}, {"A.B", "12345"}};
  ViewPc v(&archive);
  EXPECT_FALSE(fs::exists(v.pc().host_path("CAT/$.TMP")));
  EXPECT_EQ(v.run(kToTheList).ending, Ending::kInputExhausted);

  EXPECT_EQ(v.files_in("CAT/$.TMP"), (std::set<std::string>{"README.TXT", "GOTHICPR.TTF", "A.B"}));
  const std::set<std::string> lines = {v.cells(4, 2, 31), v.cells(5, 2, 31), v.cells(6, 2, 31)};
  EXPECT_EQ(lines, (std::set<std::string>{"README.TXT         34 03/15/94", "GOTHICPR.TTF    20000 03/15/94",
                                           "A.B                 5 03/15/94"}));
  EXPECT_EQ(v.cells(7, 2, 31), std::string(30, ' '));
  EXPECT_EQ(v.cells(2, 2, 31), "Filename    File Size     Date");
  EXPECT_EQ(v.cells(3, 2, 32), std::string(31, '='));
  EXPECT_EQ(v.cells(4, 40, 73), "file or <P> to print file to LPT1.");
  // The location is kept without its trailing backslash, in capitals, in DEFAULT.MEM.
  const std::string mem = v.pc().read_file("CAT/DEFAULT.MEM");
  EXPECT_NE(mem.find(std::string("C:\\LIB\0", 7)), std::string::npos);
  EXPECT_EQ(dos::CURDIR(), "CAT\\$.TMP");
}

// A run that ended inside the list (an error answered N) leaves the earlier archive's files in
// the work directory: they are never listed with the next archive's, whatever their attributes.
TEST(ArchiveViewer, FilesLeftInTheWorkDirectoryAreNotListedWithTheNextArchive) {
  if (!have_tools()) GTEST_SKIP() << "unzip or python3 missing";
  const std::vector<ZipEntry> archive = {{"README.TXT", kReadme}};
  ViewPc v(&archive);
  v.pc().write_file("CAT/$.TMP/EARLIER.TXT", "from the archive before");
  v.pc().write_file("CAT/$.TMP/LOCKED.TTF", "read-only leftover");
  ASSERT_EQ(pc::the().dos().set_attributes("C:\\CAT\\$.TMP\\LOCKED.TTF", pc::attr::kReadOnly), 0);
  EXPECT_EQ(v.run(kToTheList).ending, Ending::kInputExhausted);
  EXPECT_EQ(v.files_in("CAT/$.TMP"), (std::set<std::string>{"README.TXT"}));
  EXPECT_EQ(v.cells(4, 2, 31), "README.TXT         34 03/15/94");
  EXPECT_EQ(v.cells(5, 2, 31), std::string(30, ' '));
}

// The file list's keys, on a work directory filled by hand and the chooser run directly:
// Enter shows the file in the text viewer and Esc there restores the list; P prints it and
// the list stays; Esc ends the list with one Esc left pending for the record screen.
TEST(ArchiveViewer, ListKeys) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    Ending ending;
    bool printed;
    bool viewer_shown;
  };
  const Case cases[] = {
      {"Enter shows the file", {"Enter"}, Ending::kInputExhausted, false, true},
      {"Esc in the viewer restores the list", {"Enter", "Esc"}, Ending::kInputExhausted, false, false},
      {"p prints and the list stays", {"p"}, Ending::kInputExhausted, true, false},
      {"Esc ends the list, an Esc pending", {"x", "P", "Esc"}, Ending::kReturned, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewPc v(nullptr);
    v.pc().write_file("CAT/$.TMP/README.TXT", kReadme);
    for (const auto& k : c.keys) v.pc().press(k);
    int pending = -1;
    const auto result = v.pc().run([&] {
      browse::register_view_functions();
      if (dos::CD("\\CAT\\$.TMP") != 0) ADD_FAILURE() << "no work directory";
      const rt::Value info = rt::Value::array(1);
      (*info.arr)[0] = rt::Value::chr("README.TXT         34 03/15/94");
      rt::set_var("FILEINFO", info);
      rt::say(2, 40, "Highlight file with cursor control");
      EXPECT_EQ(rt::ACHOICE(4, 2, 23, 31, info, rt::Value::boolean(true), "readfile"), 0);
      pending = rt::inkey(-1);
    });
    EXPECT_EQ(result.ending, c.ending);
    if (c.viewer_shown) {
      EXPECT_EQ(v.cells(0, 0, 9), "Gothic Pro");
      EXPECT_EQ(v.cells(1, 0, 19), "A bold display face.");
      EXPECT_EQ(v.cells(24, 12, 61), "Press <Esc> to quit reading, <PgUp><PgDn> to move.");
    } else {
      EXPECT_EQ(v.cells(4, 2, 31), "README.TXT         34 03/15/94");
      EXPECT_EQ(v.cells(2, 40, 73), "Highlight file with cursor control");
      EXPECT_TRUE(v.pc().row_blank(24, 0, 79));
    }
    if (c.ending == Ending::kReturned) {
      EXPECT_EQ(pending, 27);
    }
    if (c.printed) {
      EXPECT_EQ(v.printed(kReadme.size()), kReadme);
    } else {
      EXPECT_FALSE(v.printed_anything());
    }
  }
}

// The whole round from the record screen: Esc in the list leaves the Esc pending that takes
// the user past the record screen as well; the answer file is written with a capital Y, DEL
// empties the work directory and the program's directory is current again. Also when the
// archive left no files: the empty list is left with Esc in the same way.
TEST(ArchiveViewer, EscLeavesPastTheRecordScreenAndEmptiesTheWorkDirectory) {
  if (!have_tools()) GTEST_SKIP() << "unzip or python3 missing";
  struct Case {
    const char* what;
    std::vector<ZipEntry> archive;
    std::vector<std::string> keys;
    bool printed;
  };
  const Case cases[] = {
      {"printed, then Esc", {{"README.TXT", kReadme}}, {"p", "Esc"}, true},
      {"no files in the archive", {}, {"Enter", "p", "Esc"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewPc v(&c.archive);
    v.pc().console().keys_for_program_only(true);
    std::vector<std::string> keys = kToTheList;
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    EXPECT_EQ(v.run(keys).ending, Ending::kReturned);
    EXPECT_EQ(v.pc().read_file("CAT/Y.$$$"), std::string("Y\r\n\x1A", 4));
    EXPECT_TRUE(fs::is_directory(v.pc().host_path("CAT/$.TMP")));
    EXPECT_TRUE(v.files_in("CAT/$.TMP").empty());
    EXPECT_EQ(dos::CURDIR(), "CAT");
    if (c.printed) {
      EXPECT_EQ(v.printed(kReadme.size()), kReadme);
    } else {
      EXPECT_FALSE(v.printed_anything());
    }
  }
}

// Paths that must not unpack: each shows its message, waits for a key and goes back to the
// record screen with the program's directory current and nothing unpacked anywhere.
TEST(ArchiveViewer, RefusesWhatWouldUnpackElsewhereOrNothing) {
  if (!have_tools()) GTEST_SKIP() << "unzip or python3 missing";
  const std::vector<ZipEntry> archive = {{"README.TXT", kReadme}};
  struct Case {
    const char* what;
    std::string catname;
    bool archive_there;
    bool work_dir_is_a_file;
    std::vector<std::string> keys;
    int row;
    std::string message;
  };
  const Case cases[] = {
      {"missing archive", "GOTHPRO", false, false, kToTheList, 6,
       "Sorry, C:\\LIB\\GOTHPRO.ZIP could not be found. Press any key."},
      {"work directory cannot be made", "GOTHPRO", true, true, kToTheList, 6,
       "Sorry, the work directory $.TMP could not be made. Press any key."},
      {"catalogue name with redirection", "A>B", true, false, {"V"}, 5,
       "Sorry, \"A>B.ZIP\" is not a valid DOS file name. Press any key."},
      {"catalogue name with a blank", "GOTH PRO", true, false, {"V"}, 5,
       "Sorry, \"GOTH PRO.ZIP\" is not a valid DOS file name. Press any key."},
      {"location with redirection", "GOTHPRO", true, false, {"V", "c:\\lib >x", "Ctrl-Y", "Enter"}, 7,
       "Sorry, \"C:\\LIB >X\" is not a valid DOS path. Press any key."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewPc v(c.archive_there ? &archive : nullptr, c.catname);
    if (c.work_dir_is_a_file) v.pc().write_file("CAT/$.TMP", "not a directory");
    // Stops at the wait for any key after the message.
    ASSERT_EQ(v.run(c.keys).ending, Ending::kInputExhausted);
    EXPECT_EQ(v.cells(c.row, c.row == 6 ? 5 : 1, (c.row == 6 ? 5 : 1) + int(c.message.size()) - 1), c.message);
    EXPECT_FALSE(v.pc().file_exists("CAT/README.TXT"));
    EXPECT_FALSE(v.pc().file_exists("README.TXT"));
    EXPECT_FALSE(fs::is_directory(v.pc().host_path("CAT/$.TMP")) && !v.files_in("CAT/$.TMP").empty());
  }
}

TEST(ArchiveViewer, DosNamesAndPaths) {
  for (const char* good : {"GOTHPRO.ZIP", "A.B", "12345678.123", "$_-~!#.ZIP", "gothpro.zip"})
    EXPECT_TRUE(browse::is_dos_file_name(good)) << good;
  for (const char* bad : {"", ".ZIP", "123456789.ZIP", "A.ZIPX", "A.", "A B.ZIP", "A>B.ZIP", "A|B", "A\\B", "A*.ZIP",
                          "A.B.C", "A;B"})
    EXPECT_FALSE(browse::is_dos_file_name(bad)) << bad;
  for (const char* good : {"", "A:", "C:\\LIB", "\\LIB\\SUB", "H:\\CATDIRS", "..\\LIB", "LIB"})
    EXPECT_TRUE(browse::is_dos_path(good)) << good;
  for (const char* bad : {"C:\\LIB\\\\X", "C:\\LIB >NUL", "C:\\LIB<Y", "1:\\LIB", "C:\\LIB|MORE", "C:\\A B"})
    EXPECT_FALSE(browse::is_dos_path(bad)) << bad;
}

}  // namespace
}  // namespace browse_test
