// A small catalogue made in code for the browsing screens: TRUETYPE (alias CATDB, work area 1)
// with its lookup indexes, DBTYPES (work area 2) with its index, and the shared variables the
// screens read, on a headless small PC.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/tables/dbf_format.h"
#include "tests/support/headless_program.h"

namespace browse_test {

struct Entry {
  std::string name, vendor, type;
  std::string catname;       // blank: no library file
  int disknum = 1;
  int filesize = 12345;
  int32_t reldate = 0;       // day numbers; 0 blank
  int32_t adddate = 0;
  std::string goodaddres = "Y";
  std::string descriptio, advert;
  std::string address1 = "1 Main Street", address2 = "Suite 5", address3 = "Springfield", country = "USA";
  std::string phones = "555-0100", price = "$10";
};

struct TypeRow {
  TypeRow(std::string t, std::string d, std::string lib = "")
      : type(std::move(t)), definition(std::move(d)), library(std::move(lib)) {}
  std::string type, definition;
  std::string library;  // the multi-library edition only
};

// The catalogue's fields; tests change widths to show the screens follow the table.
std::vector<rt::dbf::FieldSpec> catalogue_fields();

struct Catalogue {
  std::vector<Entry> entries;
  std::vector<TypeRow> types;
  std::vector<rt::dbf::FieldSpec> fields = catalogue_fields();
  bool colour = true;
  bool update = false;  // the UPDATE edition flag
  // The multi-library edition: DATABASE is "MULTILIB" and the type table has LIBRARY (the
  // catalogue gets it when `fields` holds it).
  bool multilib = false;
  int type_width = 18;  // width of the type table's TYPE
  std::vector<std::string> host_env;  // more PC_* settings of the small PC
};

// Day number of a calendar date.
int32_t day(int year, int month, int d);
// Today's day number on the small PC.
int32_t today();

class BrowsePc : public test_support::HeadlessProgram {
 public:
  explicit BrowsePc(const Catalogue& setup);
  // Field text of the catalogue's current entry (right-trimmed), and its record number.
  std::string current(const char* field);
  uint32_t recno();
  // The bells rung through line output so far.
  int bells() const;
  // Row text of the screen between two columns (inclusive), as code page 437 bytes.
  std::string cells(int row, int from, int to) const { return row_bytes(row).substr(size_t(from), size_t(to - from + 1)); }
  bool row_blank(int row, int from, int to) const { return cells(row, from, to) == std::string(size_t(to - from + 1), ' '); }
};

}  // namespace browse_test
