/*
 * Builds the browsing tests' small catalogue on a headless PC. The constructor installs the error
 * handler, sets the shared variables the screens read, fills DBTYPES in area 2 and then TRUETYPE
 * in area 1, leaving area 1 current. The accessors read area 1 directly, whatever area a screen
 * has selected, and report the screen's bell count.
 */
#include "tests/browse/browse_fixture.h"

#include <ctime>

#include "platform/pc.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/files/file_ops.h"
#include "runtime/index/index.h"
#include "runtime/tables/table.h"
#include "runtime/tables/workarea.h"
#include "shell/catshell.h"

namespace browse_test {

// Seventeen fields; tests copy this list and change widths, so the screens are expected to follow
// whatever the table declares.
std::vector<rt::dbf::FieldSpec> catalogue_fields() {
  return {{"NAME", 'C', 30, 0},     {"VENDOR", 'C', 30, 0},   {"GOODADDRES", 'C', 1, 0}, {"ADDRESS1", 'C', 30, 0},
          {"ADDRESS2", 'C', 30, 0}, {"ADDRESS3", 'C', 30, 0}, {"COUNTRY", 'C', 20, 0},   {"PHONES", 'C', 40, 0},
          {"PRICE", 'C', 20, 0},    {"TYPE", 'C', 18, 0},     {"CATNAME", 'C', 8, 0},    {"DISKNUM", 'N', 3, 0},
          {"FILESIZE", 'N', 8, 0},  {"RELDATE", 'D', 8, 0},   {"ADDDATE", 'D', 8, 0},    {"DESCRIPTIO", 'M', 10, 0},
          {"ADVERT", 'M', 10, 0}};
}

int32_t day(int year, int month, int d) { return rt::julian(year, month, d); }

int32_t today() {
  // The host's date, which is what the small PC's clock reports; read here so that a test may
  // ask for it before it boots its PC.
  const std::time_t now = std::time(nullptr);
  // localtime_r fills tm from the host clock without a shared buffer; years are counted from 1900
  // and months from 0, hence the corrections below.
  std::tm tm{};
  localtime_r(&now, &tm);
  return rt::julian(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

namespace {

// The name is declared public before it is set, so the screens see it as a shared variable.
void set_public(const char* name, rt::Value v) {
  rt::declare_public(name);
  rt::set_var(name, std::move(v));
}

void fill_catalogue(const Catalogue& s) {
  rt::create_table("TRUETYPE", s.fields);
  rt::select(1);
  rt::use("TRUETYPE", "CATDB");
  rt::WorkArea& a = rt::current_area();
  for (const Entry& e : s.entries) {
    a.append_blank();
    a.replace("NAME", rt::Value::chr(e.name));
    a.replace("VENDOR", rt::Value::chr(e.vendor));
    a.replace("GOODADDRES", rt::Value::chr(e.goodaddres));
    a.replace("ADDRESS1", rt::Value::chr(e.address1));
    a.replace("ADDRESS2", rt::Value::chr(e.address2));
    a.replace("ADDRESS3", rt::Value::chr(e.address3));
    a.replace("COUNTRY", rt::Value::chr(e.country));
    a.replace("PHONES", rt::Value::chr(e.phones));
    a.replace("PRICE", rt::Value::chr(e.price));
    a.replace("TYPE", rt::Value::chr(e.type));
    a.replace("CATNAME", rt::Value::chr(e.catname));
    a.replace("DISKNUM", rt::Value::number(e.disknum));
    a.replace("FILESIZE", rt::Value::number(e.filesize));
    a.replace("RELDATE", rt::Value::day(e.reldate));
    a.replace("ADDDATE", rt::Value::day(e.adddate));
    a.replace("DESCRIPTIO", rt::Value::chr(e.descriptio));
    a.replace("ADVERT", rt::Value::chr(e.advert));
  }
  // Records are flushed before any index is built, so each index sees every appended entry.
  a.flush();
  const char* keys[][2] = {{"uppe(type)", "TYPE"},  {"uppe(vendor)", "VENDOR"}, {"catname", "LIBNAME"},
                           {"reldate", "RELDATE"},  {"adddate", "ADDDATE"},     {"uppe(name)", "NAME"}};
  // Each pair is a key expression and its index file name; the indexes stay open on area 1 after
  // this.
  for (const auto& k : keys) rt::index_on(k[0], k[1]);
}

void fill_types(const Catalogue& s) {
  std::vector<rt::dbf::FieldSpec> fields = {{"TYPE", 'C', uint32_t(s.type_width), 0}, {"DEFINITION", 'C', 245, 0}};
  if (s.multilib) fields.push_back({"LIBRARY", 'C', 10, 0});
  rt::create_table("DBTYPES", fields);
  rt::select(2);
  rt::use("DBTYPES", "DBTYPES");
  rt::WorkArea& a = rt::current_area();
  for (const TypeRow& t : s.types) {
    a.append_blank();
    a.replace("TYPE", rt::Value::chr(t.type));
    a.replace("DEFINITION", rt::Value::chr(t.definition));
    if (s.multilib) a.replace("LIBRARY", rt::Value::chr(t.library));
  }
  a.flush();
  rt::index_on("uppe(type)", "DBTYPES");
  // Unlike the catalogue, the type table's index is closed once built.
  rt::close_indexes();
}

}  // namespace

BrowsePc::BrowsePc(const Catalogue& setup) : HeadlessProgram(Options{setup.colour, setup.host_env}) {
  // The error handler is installed before any table is made, so failures in the fill steps go
  // through it.
  shell::ERRORSYS();
  set_public("NORM", rt::Value::chr(setup.colour ? "w/b" : "w/n"));
  set_public("HI", rt::Value::chr(setup.colour ? "+gr/b" : "+wu/n"));
  set_public("REVERSE", rt::Value::chr("n/w"));
  set_public("UPDATE", rt::Value::boolean(setup.update));
  set_public("DATABASE", rt::Value::chr(setup.multilib ? "MULTILIB" : "TrueType"));
  set_public("TITLE", rt::Value::chr("The TrueType Shareware Catalog"));
  set_public("CNOTICE", rt::Value::chr(""));
  // Types first, in area 2, then the catalogue in area 1, so area 1 is the current area when a
  // test starts.
  fill_types(setup);
  fill_catalogue(setup);
  rt::set_colour(setup.colour ? "w/b" : "w/n");
}

std::string BrowsePc::current(const char* field) {
  rt::Value v = rt::area(1).get(field);
  // Character values are taken raw; numbers, dates and logicals go through display before
  // trimming.
  std::string s = v.is_char() ? v.str : rt::display(v);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

uint32_t BrowsePc::recno() { return rt::area(1).recno(); }

int BrowsePc::bells() const { return pc::the().video().bells(); }

}  // namespace browse_test
