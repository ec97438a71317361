/*
 * Checks a catalogue entry's CATNAME before it goes into a command line, and reports the names it
 * refuses. The field helpers read the selected work area and give "" when the field is missing or
 * not text.
 */
#include "diskettes/library_name.h"

#include <string_view>

#include "runtime/expr/value.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/line_output.h"
#include "runtime/tables/workarea.h"

namespace diskettes {

namespace {

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string field_text(const char* name) {
  rt::WorkArea& a = rt::current_area();
  if (a.field_index(name) < 0) return std::string();
  const rt::Value v = a.get(name);
  return v.is_char() ? rtrim(v.str) : std::string();
}

}  // namespace

std::string current_catname() { return field_text("CATNAME"); }

bool is_plain_dos_name(const std::string& base) {
  // Names longer than 8 fail; an empty name passes the loop untouched.
  if (base.size() > 8) return false;
  constexpr std::string_view kExtra = "_-!#$'()@^{}~";
  for (char c : base) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // A blank, dot, backslash, "&", "<", ">" or "|" fails here; for example "MY LIB" is refused at
    // its blank.
    if (!alnum && kExtra.find(c) == std::string_view::npos) return false;
  }
  return true;
}

void refuse_catname(const std::string& catname) {
  std::string shown;
  // Control characters show as '?', so the message carries none of them raw.
  for (char c : catname) shown += (static_cast<unsigned char>(c) < 32) ? '?' : c;
  rt::line_output({rt::Value::chr("\a" + field_text("NAME") + ": library file name \"" + shown +
                                  "\" is not a DOS file name; nothing copied!")});
  rt::discard_pending_keys();
  rt::inkey(0);
}

}  // namespace diskettes
