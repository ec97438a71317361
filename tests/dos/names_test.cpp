// DOS name rules and wildcard matching.
#include <gtest/gtest.h>

#include "platform/dos/dos_names.h"

namespace names = pc::names;

// Pattern and name are matched part by part, name then extension, ignoring case. A "*" fills the
// rest of its part, and a "?" matches one character or nothing at the part's end. A pattern
// without a dot asks for an empty extension.
TEST(DosNames, WildcardMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", "TRUETYPE.DBF", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.DBF", "TRUETYPE.DBF", true},
      {"*.DBF", "TRUETYPE.DBT", false},
      {"*.dbf", "truetype.DBF", true},
      {"*", "README", true},
      {"*", "TRUETYPE.DBF", false},  // no "." asks for an empty extension
      {"README", "README", true},
      {"README", "README.TXT", false},
      {"*.", "README", true},
      {"DISK.?", "DISK.1", true},
      {"DISK.???", "DISK.1", true},  // "?" also matches nothing at the end
      {"DISK.???", "DISK.123", true},
      {"DISK.???", "DISK.1234", false},
      {"DISK.???", "DISK", true},
      {"DISK.?", "DISK.12", false},
      {"?ISK.*", "DISK.001", true},
      {"?ISK.*", "ISK.001", false},  // "?" before other characters needs a character
      {"A?B", "AB", false},
      {"A?B", "AXB", true},
      {"NAME?", "NAME", true},
      {"NAME?", "NAMES", true},
      {"NAME?", "NAMESS", false},
      {"A*Z.TXT", "ABC.TXT", true},  // after "*" the rest of the part is ignored, as DOS does
      {"*.T*", "FILE.TXT", true},
      {"*.T*", "FILE", false},
      {"LONGHOSTNAME.*", "LONGHOSTNAME.ZIP", true},
      {"LONGHOST.*", "LONGHOSTNAME.ZIP", false},
      {"FONT????.ZIP", "FONT1.ZIP", true},
      {"FONT????.ZIP", "FONT12345.ZIP", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(DosNames, NameFromATargetPattern) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* made;
  };
  const Case cases[] = {
      {"A.TXT", "*.BAK", "A.BAK"},          {"README", "*.OLD", "README.OLD"},
      {"ABC.TXT", "??X.*", "ABX.TXT"},      {"AB.TXT", "???X.*", "ABX.TXT"},  // no character beyond the end
      {"DISK.001", "*.", "DISK"},           {"FONT.ZIP", "NEW*.*", "NEWT.ZIP"},  // "*" takes the rest from its own place
      {"LETTER.DOC", "LETTER.TXT", "LETTER.TXT"},  {"A.TXT", "*", "A"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names::name_from_pattern(c.name, c.pattern), c.made) << c.name << " by " << c.pattern;
}

// Wildcards make a string a valid pattern but not a valid name. Empty and dot-only names, a
// leading dot, two dots, the listed punctuation, space, tab, colon and control characters fail
// both. A long host name with "_" and "-" passes.
TEST(DosNames, ValidNamesAndPatterns) {
  struct Case {
    const char* name;
    bool valid;
    bool valid_pattern;
  };
  const Case cases[] = {
      {"TRUETYPE.DBF", true, true},
      {"$.TMP", true, true},
      {"N.$$$", true, true},
      {"README", true, true},
      {"A_LONG-HOST_NAME.ZIP", true, true},
      {"*.DBF", false, true},
      {"DISK.???", false, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {".PROFILE", false, false},
      {"A.B.C", false, false},
      {"A+B.TXT", false, false},
      {"A;B", false, false},
      {"A,B", false, false},
      {"A=B", false, false},
      {"A[1]", false, false},
      {"A\"B", false, false},
      {"A<B", false, false},
      {"A>B", false, false},
      {"A|B", false, false},
      {"A B", false, false},
      {"A\tB", false, false},
      {"A:B", false, false},
      {"A\x01", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names::valid_name(c.name), c.valid) << c.name;
    EXPECT_EQ(names::valid_pattern(c.name), c.valid_pattern) << c.name;
  }
}

// Case and extension are ignored. LPTn maps to PRN and COMn to AUX, and near misses such as PRNT,
// NULL or LPT without a digit give an empty string.
TEST(DosNames, DeviceNames) {
  struct Case {
    const char* name;
    const char* device;
  };
  const Case cases[] = {
      {"PRN", "PRN"}, {"prn.txt", "PRN"}, {"LPT1", "PRN"}, {"Lpt2.Dat", "PRN"}, {"NUL", "NUL"},
      {"nul.xyz", "NUL"}, {"CON", "CON"}, {"AUX", "AUX"}, {"COM1", "AUX"}, {"PRNT", ""},
      {"NULL", ""}, {"CONFIG.SYS", ""}, {"LPT", ""}, {"README", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(names::device_name(c.name), c.device) << c.name;
}
