// A small PC at the main menu over a catalogue made in code: TRUETYPE (alias CATDB, area 1)
// and DBTYPES (area 2) in drive C:'s folder, which is the program's directory, and the shared
// variables the screens read. Keys are typed when the program waits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/tables/dbf_format.h"
#include "tests/support/headless_program.h"

namespace reports_test {

struct Entry {
  std::string name, type, catname;
  int disknum = 1;
  int32_t reldate = 0;  // a day number; 0 is the blank date
  std::string descriptio;
};

// NAME C 10, TYPE C 50, DESCRIPTIO M, CATNAME C 8, DISKNUM N 3, RELDATE D, PRICE N 6.2.
std::vector<rt::dbf::FieldSpec> fixture_fields();

// Day number of a calendar date.
int32_t day(int year, int month, int d);

class ReportsPc : public test_support::HeadlessProgram {
 public:
  explicit ReportsPc(const std::vector<Entry>& entries, std::vector<std::string> host_env = {});
  // Runs the main menu until the keys run out; true when it waited for more keys.
  bool run_menu();
  // The bytes of a file of the program's directory.
  std::string file(const std::string& name) const { return read_file(name); }
};

// Lines of a file whose every line is begun by CR LF and which ends with 1Ah: the text before
// the first CR LF, then each line. Fails the test when the closing byte is missing.
std::vector<std::string> crlf_lines(const std::string& bytes);

}  // namespace reports_test
