// SAVE TO / RESTORE FROM and the .MEM layout: exact bytes, name skeletons, restoring into the
// variable table, damaged files, and a save that cannot be written whole.
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>

#include "runtime/memvars/mem_file.h"
#include "runtime/memvars/mem_vars.h"
#include "tests/index/index_fixture.h"

namespace index_test {
namespace {

using rt::Value;

// One entry as the layout describes it, built byte by byte.
std::string entry_bytes(const std::string& name, char letter, uint8_t size_lo, uint8_t size_hi, const std::string& value) {
  // Builds the 32-byte header from zeros: the name from offset 0, the kind letter with bit 7 set
  // at offset 11, and the two size bytes at offsets 16 and 17, with the value bytes following the
  // header directly. An 11-character name fills offsets 0 to 10 and leaves no NUL before the kind
  // byte, and the damaged-file case depends on that.
  std::string e(32, '\0');
  std::memcpy(e.data(), name.data(), name.size());
  e[11] = char(letter | 0x80);
  e[16] = char(size_lo);
  e[17] = char(size_hi);
  return e + value;
}
// Gives the 8 bytes of a double as the host holds it in memory, which is how N and D values are
// stored in the entries built here.
std::string real(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}

// Uses IndexTest's host_bytes, write_host, files_starting and errors_ to read drive files and
// reported errors.
class MemFiles : public IndexTest {};

TEST_F(MemFiles, SaveWritesTheExactLayout) {
  rt::set_var("DEFZIP", Value::chr("C:\\FONTS"));
  rt::set_var("DEFWORK", Value::boolean(false));
  rt::set_var("DEFCOUNT", Value::number(42));          // no width yet: the display width, 10
  rt::set_var("DEFPRICE", Value::number(12.5, 6, 2));
  rt::set_var("DEFDATE", Value::day(rt::julian(2000, 1, 1)));
  rt::set_var("DEFBLANK", Value::day(0));
  rt::set_var("DEFON", Value::boolean(true));
  rt::save_variables("DEFAULT", "DEF*");

  // A C size counts the closing NUL, so "C:\FONTS" has 8 characters and size 9. An N entry carries
  // width and decimals in its two size bytes. D and L entries carry size 1: a date is stored as
  // its day number (1 January 2000 is 2451545, the blank date 0) and a logical as one byte, 0 or
  // 1. One 1Ah byte ends the file, and the entries keep the order in which the variables were set.
  const std::string expected = entry_bytes("DEFZIP", 'C', 9, 0, std::string("C:\\FONTS") + '\0') +
                               entry_bytes("DEFWORK", 'L', 1, 0, std::string(1, '\0')) +
                               entry_bytes("DEFCOUNT", 'N', 10, 0, real(42)) +
                               entry_bytes("DEFPRICE", 'N', 6, 2, real(12.5)) +
                               entry_bytes("DEFDATE", 'D', 1, 0, real(2451545)) +
                               entry_bytes("DEFBLANK", 'D', 1, 0, real(0)) +
                               entry_bytes("DEFON", 'L', 1, 0, std::string(1, '\1')) + "\x1A";
  EXPECT_EQ(host_bytes("DEFAULT.MEM"), expected);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(MemFiles, SkeletonsSelectNamesLeftToRight) {
  struct Case {
    const char* name;
    const char* skeleton;
    bool match;
  };
  const Case cases[] = {
      {"DEFZIP", "DEF*", true},     {"DEFZIPDRIV", "DEF*", true}, {"DEF", "DEF*", true},
      {"DRIVE", "DEF*", false},     {"ZIPSOURCE", "ZIPSOURCE", true}, {"ZIPSOURCEX", "ZIPSOURCE", false},
      {"ZIPSOURC", "ZIPSOURCE", false}, {"zipsource", "ZIPSOURCE", true}, {"ABC", "A?C", true},
      {"AC", "A?C", false},         {"AB", "AB??", true},         {"ABCDE", "AB??", false},
      {"ANYTHING", "*", true},      {"AXB", "A*B", true},         {"ABC", "A?*", true},
      {"A", "A?*", true},           {"B", "A?*", false},          {"NAME", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rt::mem::skeleton_match(c.name, c.skeleton), c.match) << c.name << " / " << c.skeleton;
}

TEST_F(MemFiles, SaveLikeOrExceptAndRestoreBringBackOnlyWhatWasSaved) {
  rt::declare_public("TITLE");
  rt::set_var("TITLE", Value::chr("TrueType Fonts"));
  rt::set_var("DEFZIP", Value::chr("D:\\TRUETYPE"));
  rt::set_var("DEFZIPDRIV", Value::chr("D:"));
  rt::set_var("DEFWORK", Value::boolean(false));
  rt::set_var("ZIPSOURCE", Value::chr("E:\\LIB"));
  rt::set_var("DEFLIST", Value::array(2));  // arrays are never saved

  struct Case {
    const char* skeleton;
    bool like;
    std::vector<std::string> names;
  };
  // With like true the save keeps the names the skeleton matches; with false it keeps the others.
  // Both lists follow the order in which the variables were set above, and the array DEFLIST is in
  // neither.
  const Case cases[] = {
      {"DEF*", true, {"DEFZIP", "DEFZIPDRIV", "DEFWORK"}},
      {"ZIPSOURCE", true, {"ZIPSOURCE"}},
      {"DEF*", false, {"TITLE", "ZIPSOURCE"}},
  };
  for (const Case& c : cases) {
    rt::save_variables("SAVED", c.skeleton, c.like);
    std::vector<std::string> names;
    for (const auto& e : rt::mem::decode(host_bytes("SAVED.MEM"))) names.push_back(e.name);
    EXPECT_EQ(names, c.names) << c.skeleton << (c.like ? " like" : " except");
  }

  rt::save_variables("DEFAULT", "DEF*");
  rt::set_var("DEFZIP", Value::chr("changed"));
  rt::release_var("DEFZIPDRIV");
  rt::set_var("TITLE", Value::chr("kept"));
  // The name is given in lower case with its extension. Only the saved variables are written back:
  // DEFZIP gets its saved text, the released DEFZIPDRIV is created again, and TITLE, which is not
  // in the file, keeps its new value.
  rt::restore_variables("default.mem");
  EXPECT_EQ(rt::get_var("DEFZIP").str, "D:\\TRUETYPE");
  ASSERT_NE(rt::find_var("DEFZIPDRIV"), nullptr) << "restore creates a missing variable";
  EXPECT_EQ(rt::find_var("DEFZIPDRIV")->str, "D:");
  EXPECT_TRUE(rt::get_var("DEFWORK").is_logic());
  EXPECT_EQ(rt::get_var("TITLE").str, "kept");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(MemFiles, DamagedFilesReadSafely) {
  const std::string good = entry_bytes("DEFZIP", 'C', 4, 0, std::string("C:\\") + '\0');
  auto named = [](const char* raw, size_t n) { return std::string(raw, n); };
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;  // entries read, in order
  };
  // Reading stops at the first entry that cannot be read whole and keeps the entries before it: a
  // short header, a text size (FFFFh) past the end, a number shorter than 8 bytes, or an unknown
  // kind, which loses even the good entry after it. An 11-character name without a NUL is cut to
  // 10. Names that are empty or begin with a digit are skipped and reading goes on. A text of size
  // 0 still counts, and bit 7 of the kind byte is not required.
  const Case cases[] = {
      {"empty", "", {}},
      {"only the end byte", "\x1A", {}},
      {"header cut short", good + std::string(20, 'A'), {"DEFZIP"}},
      {"text longer than the file", good + entry_bytes("LONG", 'C', 0xFF, 0xFF, "abc"), {"DEFZIP"}},
      {"number cut short", good + entry_bytes("N", 'N', 10, 0, "abc"), {"DEFZIP"}},
      {"unknown kind", entry_bytes("ODD", 'X', 1, 0, "z") + good, {}},
      {"name without its NUL", entry_bytes(named("ABCDEFGHIJK", 11), 'L', 1, 0, "\1") + good, {"ABCDEFGHIJ", "DEFZIP"}},
      {"not a name", entry_bytes("1ST", 'L', 1, 0, "\1") + entry_bytes("", 'L', 1, 0, "\1") + good, {"DEFZIP"}},
      {"text length 0", entry_bytes("E", 'C', 0, 0, "") + good, {"E", "DEFZIP"}},
      {"kind without bit 7", entry_bytes("L", 'L', 1, 0, "\1").replace(11, 1, "L") + good, {"L", "DEFZIP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (const auto& e : rt::mem::decode(c.bytes)) names.push_back(e.name);
    EXPECT_EQ(names, c.names);
  }

  // Values that cannot be what they claim read as blank or zero.
  struct ValueCase {
    std::string bytes;
    std::function<bool(const Value&)> ok;
  };
  // A huge, negative or NaN date reads as the blank date 0, and an infinite number reads as 0. A
  // finite number keeps width 8 and decimals 2 from its size bytes, and a nonzero logical byte
  // such as 7 reads as true.
  const ValueCase values[] = {
      {entry_bytes("D", 'D', 1, 0, real(1e99)), [](const Value& v) { return v.is_date() && v.date == 0; }},
      {entry_bytes("D", 'D', 1, 0, real(-7)), [](const Value& v) { return v.is_date() && v.date == 0; }},
      {entry_bytes("D", 'D', 1, 0, real(NAN)), [](const Value& v) { return v.is_date() && v.date == 0; }},
      {entry_bytes("D", 'D', 1, 0, real(2451545)), [](const Value& v) { return v.is_date() && v.date == 2451545; }},
      {entry_bytes("N", 'N', 8, 2, real(INFINITY)), [](const Value& v) { return v.is_num() && v.num == 0; }},
      {entry_bytes("N", 'N', 8, 2, real(-3.25)), [](const Value& v) { return v.num == -3.25 && v.width == 8 && v.decimals == 2; }},
      {entry_bytes("L", 'L', 1, 0, "\x07"), [](const Value& v) { return v.is_logic() && v.logic; }},
  };
  for (const ValueCase& c : values) {
    auto entries = rt::mem::decode(c.bytes);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(c.ok(entries[0].value)) << rt::display(entries[0].value);
  }

  // Restoring a damaged file sets what could be read and nothing else.
  write_host("BROKEN.MEM", good + entry_bytes("LONG", 'C', 0xFF, 0xFF, "abc"));
  // DEFZIP is set from the good entry, and no LONG is created, because its size runs past the end
  // of the file.
  rt::restore_variables("BROKEN");
  EXPECT_EQ(rt::get_var("DEFZIP").str, "C:\\");
  EXPECT_EQ(rt::find_var("LONG"), nullptr);
}

TEST_F(MemFiles, AVeryLongTextIsCutToWhatItsLengthFieldCanTell) {
  const std::string text(70000, 'x');
  const std::string bytes = rt::mem::encode({{"BIG", Value::chr(text)}, {"AFTER", Value::boolean(true)}});
  auto entries = rt::mem::decode(bytes);
  ASSERT_EQ(entries.size(), 2u);
  // The two-byte size counts the closing NUL, so at most 65535 leaves 65534 of the 70000
  // characters. AFTER still decodes, so the bytes written match the size given.
  EXPECT_EQ(entries[0].value.str, text.substr(0, 65534));
  EXPECT_EQ(entries[1].name, "AFTER");
  EXPECT_TRUE(entries[1].value.logic);
}

TEST_F(MemFiles, ASaveThatCannotBeWrittenWholeKeepsThePreviousFile) {
  rt::set_var("DEFZIP", Value::chr("C:\\OLD"));
  rt::save_variables("DEFAULT", "DEF*");
  const std::string old_bytes = host_bytes("DEFAULT.MEM");

  rt::set_var("DEFZIP", Value::chr(std::string(5000, 'n')));
  // SIGXFSZ is ignored so that going past the file-size limit makes the write fail instead of
  // ending the test process. The previous handler is put back after the save.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  // The limit is lowered only around the one save and is restored from saved before the later save
  // needs room.
  rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1000;  // the disk takes no more than this
  setrlimit(RLIMIT_FSIZE, &small);
  rt::save_variables("DEFAULT", "DEF*");
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  // A 5000-character text cannot fit under 1000 bytes, so the old file must stay byte for byte and
  // no file whose name begins ~MEM may be left behind.
  EXPECT_EQ(host_bytes("DEFAULT.MEM"), old_bytes);
  EXPECT_TRUE(files_starting("~MEM").empty());
  EXPECT_TRUE(errors_.empty()) << "a save reports nothing";

  // With room again the new file replaces the old one whole.
  rt::save_variables("default", "DEF*");
  // The lower-case name reaches the same DEFAULT.MEM.
  EXPECT_EQ(rt::mem::decode(host_bytes("DEFAULT.MEM")).at(0).value.str.size(), 5000u);
  EXPECT_TRUE(files_starting("~MEM").empty());
}

TEST_F(MemFiles, FilesThatCannotBeOpenedOrCreatedAreOpenErrors) {
  struct Case {
    std::function<void()> run;
    const char* model;
    const char* file;
    int dos_error;
  };
  const Case cases[] = {
      {[] { rt::restore_variables("NOFILE"); }, "RESTORE", "NOFILE.MEM", 2},
      {[] { rt::save_variables("NODIR\\DEFAULT", "*"); }, "SAVE", "NODIR\\DEFAULT.MEM", 3},
      {[] { rt::save_variables("LOCKED", "*"); }, "SAVE", "LOCKED.MEM", 5},
  };
  // The one-byte file is marked read-only through DOS, so SAVE to it fails with DOS error 5. The
  // missing file gives 2 and the missing NODIR folder gives 3.
  write_host("LOCKED.MEM", "\x1A");
  ASSERT_EQ(pc::the().dos().set_attributes("LOCKED.MEM", pc::attr::kReadOnly), 0);
  for (const Case& c : cases) {
    // Clearing errors_ before each case makes each case report exactly one open error that names
    // its command and the file with .MEM added.
    errors_.clear();
    c.run();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].info, "open error");
    EXPECT_EQ(errors_[0].model, c.model);
    ASSERT_FALSE(errors_[0].operands.empty());
    EXPECT_EQ(errors_[0].operands[0].str, c.file);
    EXPECT_EQ(rt::dos_error(), c.dos_error);
  }
  EXPECT_EQ(host_bytes("LOCKED.MEM"), "\x1A") << "a read-only file is not replaced";
}

}  // namespace
}  // namespace index_test
