/*
 * Checks at start that the catalogue and type tables hold the fields the program reads, and that
 * each holds as many records as its header counts. check finds each alias's work area and collects
 * the names it lacks, adding LIBRARY when the DATABASE variable is the character string
 * "MULTILIB". It then shows the missing names and ends the program with exit code 1. When the
 * header counts more records than are present, the user chooses to go on or leave. check_tables
 * checks the catalogue, then the types, and selects the catalogue area last.
 */
#include "catalogue/table_check.h"

#include "catalogue/catalogue_files.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen.h"
#include "runtime/tables/workarea.h"

namespace catalogue {

namespace {

constexpr int kLeaveExitCode = 1;

// False when DATABASE is unset or not a character value.
bool multilib_edition() {
  const rt::Value* v = rt::find_var("DATABASE");
  return v && v->is_char() && v->str == "MULTILIB";
}

// A field_index below zero marks a field as missing; names come in the order of `needed`, with
// LIBRARY last.
std::vector<std::string> missing_fields(rt::WorkArea& area, const std::vector<std::string>& needed) {
  std::vector<std::string> missing;
  for (const std::string& name : needed)
    if (area.field_index(name) < 0) missing.push_back(name);
  if (multilib_edition() && area.field_index("LIBRARY") < 0) missing.push_back("LIBRARY");
  return missing;
}

void refuse(const std::string& file, const std::vector<std::string>& missing) {
  std::string list;
  for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
  rt::clear_screen();
  // For example, a table missing PRICE and TYPE shows "lacks the fields" followed by "PRICE,
  // TYPE"; with one name missing it shows "field".
  rt::say(5, 5, file + " cannot be used: it lacks the field" + (missing.size() > 1 ? "s" : ""));
  rt::say(6, 5, list);
  rt::set_position(8, 0);
  rt::end_program(kLeaveExitCode);
}

void ask_about_short_file(const std::string& file, uint32_t in_header, uint32_t present) {
  rt::clear_screen();
  rt::say(5, 5, file + " holds fewer records than its header counts:");
  rt::say(6, 5, std::to_string(in_header) + " records in the header, " + std::to_string(present) +
                    " records present.");
  rt::say(8, 5, "Go on with the records present? (Y/N) ");
  rt::discard_pending_keys();
  // Y or y returns, while N, n or Esc (27) ends the program; any other key is ignored.
  for (;;) {
    const int key = rt::inkey(0);
    if (key == 'Y' || key == 'y') return;
    if (key == 'N' || key == 'n' || key == 27) {
      rt::set_position(10, 0);
      rt::end_program(kLeaveExitCode);
    }
  }
}

void check(const char* alias, const std::vector<std::string>& needed) {
  rt::WorkArea* area = rt::find_area(alias);
  if (!area || !area->table()) return;  // an open abandoned: the open error has spoken
  rt::Table& table = *area->table();
  const std::vector<std::string> missing = missing_fields(*area, needed);
  if (!missing.empty()) refuse(table.file_name(), missing);
  // For example, a header of 500 with 480 records present asks the user; a header counting fewer
  // than are present is not asked about.
  const uint32_t in_header = table.layout().header_count;
  if (in_header > table.record_count()) ask_about_short_file(table.file_name(), in_header, table.record_count());
}

}  // namespace

const std::vector<std::string>& catalogue_fields() {
  static const std::vector<std::string> fields = {
      "NAME",    "VENDOR", "GOODADDRES", "ADDRESS1", "ADDRESS2", "ADDRESS3", "COUNTRY", "PHONES",    "PRICE",
      "TYPE",    "CATNAME", "DISKNUM",   "FILESIZE", "RELDATE",  "ADDDATE",  "DESCRIPTIO", "ADVERT"};
  return fields;
}

const std::vector<std::string>& type_table_fields() {
  static const std::vector<std::string> fields = {"TYPE", "DEFINITION"};
  return fields;
}

void check_tables() {
  check(kCatalogueAlias, catalogue_fields());
  check(kTypesAlias, type_table_fields());
  rt::select(kCatalogueArea);
}

}  // namespace catalogue
