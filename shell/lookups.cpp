// The lookups run as part of the main procedure: the variables they assign (FINDNAME, ITEM,
// TEXT, M) belong to it, and their prompts are read on the main menu's screen.
#include "shell/lookups.h"

#include <string>

#include "browse/browse.h"
#include "browse/custedit.h"
#include "browse/pickit.h"
#include "platform/dos/dos_names.h"
#include "runtime/expr/value.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/read.h"
#include "runtime/screen/screen.h"
#include "runtime/index/index.h"
#include "runtime/tables/table.h"
#include "runtime/tables/workarea.h"

namespace shell {

namespace {

// Esc as last_key reports it; every prompt here leaves on it without searching.
constexpr int kEsc = 27;
constexpr const char* kNotFound = "Not found; Strike any key to continue...";

// A text lookup's index to order by, its prompt before the input field, and the hint line under
// it.
struct TextLookup {
  const char* index;
  const char* prompt;
  const char* hint;
};

// '2' and '4' pick the vendor and library-name indexes; '1' and any other character fall to the
// program-name index.
TextLookup text_lookup_of(char choice) {
  switch (choice) {
    case '2':
      return {"VENDOR", "Enter the first few letters of the vendor's name: ",
              "(Leave blank to browse starting from first vendor)"};
    case '4':
      return {"LIBNAME", "Enter first few letters of the programs' library name: ",
              "(Leave blank to browse starting with first file)"};
    default:
      return {"NAME", "Enter first few letters of the program's name: ",
              "(Leave blank to browse programs starting from first)"};
  }
}

// Only the typed letters form the seek key: "ABC       " seeks "ABC".
std::string upper_trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return pc::names::upper(s);
}

std::string char_var(const char* name) {
  const rt::Value* v = rt::find_var(name);
  return v && v->is_char() ? v->str : std::string();
}

// Closes the catalogue's indexes and makes `index` its order, at the first entry.
void catalogue_order(const char* index) {
  rt::select("CATDB");
  rt::close_indexes();
  rt::set_index({index});
  rt::current_area().go_top();
}

// Shows a prompt with its input field after one blank, and a hint below; true unless the read
// ended with Esc.
bool ask(int row, int col, const std::string& prompt, const char* variable, const char* hint, int hint_row) {
  rt::say(row, col, prompt);
  // The field starts one column after the prompt: "Enter date to start search: " has 28
  // characters, so with the prompt at column 2 the field sits at column 31.
  rt::get_field(row, col + int(prompt.size()) + 1, variable);
  if (hint) rt::say(hint_row, 5, hint);
  rt::read_fields();
  return rt::last_key() != kEsc;
}

// The not-found message and one key, which is not used further.
void not_found(int row) {
  rt::say(row, 5, kNotFound);
  rt::discard_pending_keys();
  // Discarding first keeps a key typed ahead from dismissing the message unseen; inkey(0) waits
  // for a fresh key.
  rt::set_var("M", rt::Value::number(rt::inkey(0)));
}

// A day number, so subtracting 180 gives the date 180 days back across month and year ends.
int32_t today_day() {
  int y = 0, m = 0, d = 0;
  rt::today(y, m, d);
  return rt::julian(y, m, d);
}

}  // namespace

void text_lookup(char choice) {
  const TextLookup lookup = text_lookup_of(choice);
  catalogue_order(lookup.index);
  rt::set_var("FINDNAME", rt::Value::chr(std::string(10, ' ')));
  if (!ask(21, 2, lookup.prompt, "FINDNAME", lookup.hint, 22)) return;
  // With soft seek off, a key that matches nothing leaves the area at end of file, which the
  // not-found test reads.
  rt::index_settings().soft_seek = false;
  // A key that begins with the typed text is a hit, so a blank field finds the first entry.
  rt::seek(rt::Value::chr(upper_trimmed(char_var("FINDNAME"))));
  if (rt::current_area().eof())
    not_found(23);
  else
    browse::CUSTEDIT();
}

void type_lookup() {
  // PICKIT hands back the chosen type in findname and its position in item, which is passed into
  // the next round's PICKIT call.
  uint32_t item = 1;
  rt::set_var("ITEM", rt::Value::number(item));
  for (;;) {
    std::string findname(10, ' ');
    rt::set_var("FINDNAME", rt::Value::chr(findname));
    browse::PICKIT(findname, item);
    rt::set_var("FINDNAME", rt::Value::chr(findname));
    rt::set_var("ITEM", rt::Value::number(item));
    rt::select("CATDB");
    // The catalogue is selected before this test, so Esc returns to the menu with it current.
    if (rt::last_key() == kEsc) return;
    catalogue_order("TYPE");
    rt::index_settings().soft_seek = false;
    rt::seek(rt::Value::chr(upper_trimmed(findname)));
    if (rt::current_area().eof()) {
      rt::clear_to_end_of_screen(23, 0);
      not_found(23);
    } else {
      browse::CUSTEDIT();
    }
  }
}

void date_lookup(char choice) {
  catalogue_order(choice == '6' ? "ADDDATE" : "RELDATE");
  rt::set_var("FINDNAME", rt::Value::day(today_day() - 180));
  if (!ask(21, 2, "Enter date to start search: ", "FINDNAME", "(Leave blank to start from most recent)", 22))
    return;
  const rt::Value* findname = rt::find_var("FINDNAME");
  std::string shown = findname ? rt::display(*findname) : std::string();
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  // A blank date trims to fewer than the 8 characters of a full date, and then the browse starts
  // at the index's last entry, the most recent one.
  if (shown.size() < 8) {
    rt::current_area().go_bottom();
  } else {
    // Soft seek lands on the first entry at or after the typed date when no entry has it exactly.
    rt::index_settings().soft_seek = true;
    rt::seek(*findname);
  }
  browse::CUSTEDIT();
  // Turned off again so later seeks report misses as end of file.
  rt::index_settings().soft_seek = false;
}

void browse_by_type() {
  // Esc in the browse returns to the menu; any other exit opens the record screen, then the browse
  // again.
  catalogue_order("TYPE");
  for (;;) {
    browse::BROWSE();
    if (rt::last_key() == kEsc) return;
    browse::CUSTEDIT();
  }
}

void free_text_search() {
  rt::select("CATDB");
  // With no index open, the filter walks the records in file order.
  rt::close_indexes();
  rt::set_var("TEXT", rt::Value::chr(std::string(15, ' ')));
  if (!ask(21, 5, "Enter characters, word, or phrase to search for:", "TEXT", nullptr, 0)) return;
  rt::set_var("TEXT", rt::Value::chr(upper_trimmed(char_var("TEXT"))));
  rt::WorkArea& catalogue = rt::current_area();
  // An entry passes when TEXT occurs anywhere in the joined, upper-cased fields; go_top lands on
  // the first passing entry or at end of file.
  catalogue.set_filter(
      "text$uppe(name+vendor+phones+catname+address1+address2+address3+country+price+type+descriptio+advert)");
  catalogue.go_top();
  if (catalogue.eof())
    not_found(22);
  else
    browse::CUSTEDIT();
  rt::select("CATDB");
  rt::current_area().set_filter("");
}

void review_updates() {
  rt::clear_screen();
  rt::say(5, 5, "Note that some new files may be old ones we just collected.");
  rt::say(6, 10, "Strike any key to continue...");
  rt::select("CATDB");
  // Only entries whose disknum is not 0 pass.
  rt::current_area().set_filter("disknum<>0");
  rt::current_area().go_top();
  rt::discard_pending_keys();
  rt::set_var("M", rt::Value::number(rt::inkey(0)));
  browse::CUSTEDIT();
  rt::select("CATDB");
  rt::current_area().set_filter("");
}

}  // namespace shell
