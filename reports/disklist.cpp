/*
 * Writes the listing by type through the alternate output file while console output is off. The
 * catalogue is reindexed on type and file name, and three header lines are written. Each entry
 * with a non-blank CATNAME then gets a 31-character prefix, followed by its description as wrapped
 * by ECNPARSE. A heading block opens whenever the type changes, and each one puts a dot on the
 * screen by briefly swapping console and file output.
 */
#include "reports/disklist.h"

#include "catalogue/catalogue_files.h"
#include "reports/ecnparse.h"
#include "runtime/expr/value.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/screen.h"
#include "runtime/index/index.h"
#include "runtime/tables/workarea.h"

namespace reports {

namespace {

// The header lines are placed after fixed runs of blanks, so their lengths are pinned here.
static_assert(kListingNotice.size() == 34, "the notice line has 34 characters");
static_assert(kListingPhones.size() == 39, "the telephone line has 39 characters");

constexpr int kHeadingLength = 78;

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string text_of(const rt::Value& v) { return v.is_char() ? v.str : std::string(); }

void line(const std::string& text) { rt::line_output({rt::Value::chr(text)}); }

// Shows a progress dot after the message on the screen, without writing it to the file.
void screen_dot() {
  // Must be called while console is off and alternate on, as DISKLIST sets them; the dot goes only
  // to the screen, and both settings are put back as they were.
  rt::set_console(true);
  rt::set_alternate(false);
  rt::line_output_same_line({rt::Value::chr(".")});
  rt::set_console(false);
  rt::set_alternate(true);
}

// The 31 characters in front of an entry's description.
std::string entry_prefix(const std::string& catname, const rt::Value& reldate, const rt::Value& disknum) {
  // For example, CATNAME "EDIT" gives "EDIT.ZIP", padded to 14. A longer name is kept whole. With
  // the 8-character date, 2 blanks, 3 digits and 4 blanks, the prefix makes 31.
  std::string prefix = trim_right(catname) + ".ZIP";
  if (prefix.size() < 14) prefix.append(14 - prefix.size(), ' ');
  // A RELDATE that is not a date gets an empty date of the same width.
  prefix += reldate.is_date() ? rt::display(reldate) : std::string("  /  /  ");
  prefix += "  ";
  prefix += rt::format_number(disknum.is_num() ? disknum.num : 0, 3, 0);
  prefix += "    ";
  return prefix;
}

}  // namespace

std::string type_heading(std::string_view trimmed_type) {
  std::string heading(25, '*');
  heading += "  ";
  heading += trimmed_type;
  heading += " Files  ";
  // For type "GAMES" the text so far is 25 + 2 + 5 + 8 = 40 characters, so 38 asterisks follow.
  if (heading.size() < size_t(kHeadingLength)) heading.append(size_t(kHeadingLength) - heading.size(), '*');
  return heading;
}

void DISKLIST() {
  rt::Procedure proc("DISKLIST");
  rt::clear_screen();
  rt::say(5, 5, "Writing report to file \"Typelist.txt\"");
  rt::set_console(false);

  rt::select(catalogue::kCatalogueAlias);
  rt::close_indexes();
  rt::index_on("type+catname", "TEMP");
  rt::WorkArea& catalogue = rt::current_area();
  catalogue.go_top();

  rt::set_alternate_file("TYPELIST");
  rt::set_alternate(true);
  // Written without a leading line break, so the file starts with the title line.
  rt::line_output_same_line({rt::Value::chr(std::string(10, ' ') + "PD/Shareware File Listings for " +
                                            text_of(rt::get_var("TITLE")) + ".")});
  line(std::string(18, ' ') + std::string(kListingNotice));
  line(std::string(15, ' ') + std::string(kListingPhones));

  const int type_field = catalogue.field_index("TYPE");
  const int catname_field = catalogue.field_index("CATNAME");
  const int reldate_field = catalogue.field_index("RELDATE");
  const int disknum_field = catalogue.field_index("DISKNUM");
  const int description_field = catalogue.field_index("DESCRIPTIO");
  // The first entry always opens a group, whatever its type holds; after that a group begins
  // where the type differs from the previous one in any character (letter case included).
  bool first_group = true;
  std::string lasttype;
  rt::Value value;
  while (!catalogue.eof()) {
    catalogue.get(catname_field, value);
    const std::string catname = text_of(value);
    // Entries with a blank CATNAME write nothing and cannot open a group.
    if (!trim_right(catname).empty()) {
      catalogue.get(type_field, value);
      const std::string type = text_of(value);
      if (first_group || type != lasttype) {
        first_group = false;
        lasttype = type;
        screen_dot();
        line("");
        line("");
        line(type_heading(trim_right(type)));
        line("File Name     Date     Disk#   Description");
        line(std::string(size_t(kHeadingLength), '-'));
      }
      line(entry_prefix(catname, catalogue.get(reldate_field), catalogue.get(disknum_field)));
      catalogue.get(description_field, value);
      // Trailing blanks are dropped before wrapping; whatever ECNPARSE leaves in pstring is not
      // written.
      std::string pstring = trim_right(text_of(value));
      ECNPARSE(pstring);
    }
    catalogue.skip(1);
  }

  // Output goes back to the screen only, and the alternate file name is cleared.
  rt::set_alternate(false);
  rt::set_alternate_file("");
  rt::set_console(true);
}

}  // namespace reports
