// The copy command of the record screen: asks where the entry's archive lies and where it is
// to go, keeps both answers as the path defaults (DEFAULT.MEM), and copies it through the
// command runner, then tells when the copy is not there.
#include "diskettes/fcopy.h"

#include <string>

#include "platform/dos/dos_names.h"
#include "common/program_vars.h"
#include "catalogue/catalogue_files.h"
#include "diskettes/library_name.h"
#include "runner/runner.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/files/lowfile.h"
#include "runtime/memvars/mem_vars.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/read.h"
#include "runtime/screen/screen.h"
#include "runtime/tables/workarea.h"

namespace diskettes {

namespace {

using common::text_var;

constexpr size_t kPathWidth = 30;
constexpr int kEsc = 27;

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

using pc::names::upper;  // DOS upper-casing: ASCII letters only, whatever the locale

std::string to_width(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// The proposal for a path default: `never_set` when it never held a text, else its text
// brought to the field width.
rt::Value proposal(const char* name, const char* never_set) {
  const rt::Value* v = rt::find_var(name);
  if (!v || !v->is_char()) return rt::Value::chr(to_width(never_set, kPathWidth));
  return rt::Value::chr(to_width(v->str, kPathWidth));
}

// Reads a path into the variable after the question, then keeps it right-trimmed, in capitals
// and without up to two trailing backslashes; saves the path defaults. Esc keeps the value the
// variable held before the question (READ stores what was typed before Esc), and the copy goes
// on with it.
void ask_path(const std::string& question, const char* name) {
  const rt::Value before = rt::get_var(name);
  rt::say(5, 1, question);
  rt::get_field(5, rt::col() + 1, name);
  rt::read_fields();
  if (rt::last_key() == kEsc) rt::set_var(name, before);
  const rt::Value v = rt::get_var(name);
  std::string path = upper(rtrim(v.is_char() ? v.str : std::string()));
  for (int i = 0; i < 2 && !path.empty() && path.back() == '\\'; ++i) path.pop_back();
  rt::set_var(name, rt::Value::chr(path));
  rt::save_variables(catalogue::kDefaultsFile, "DEF*");
}

// The size of the file the path names, as DOS lists it; false when there is no such file.
bool file_size(const std::string& path, double& size) {
  const rt::Value sizes = rt::Value::array(1);
  if (rt::ADIR(path, nullptr, &sizes) < 1) return false;
  const rt::Value& first = (*sizes.arr)[0];
  size = first.is_num() ? first.num : -1;
  return true;
}

// The copy is judged by its result: a destination that is missing, or whose size is not the
// source's, is announced with the bell as the diskette library does, and a key is waited for.
// A copy that succeeded shows nothing.
void check_copy(const std::string& source, const std::string& target, const std::string& zipfile) {
  double source_size = 0, target_size = 0;
  const bool copied = file_size(target, target_size) && file_size(source, source_size) && source_size == target_size;
  if (copied) return;
  rt::line_output({rt::Value::chr("\a" + zipfile + " was not copied!")});
  rt::discard_pending_keys();
  rt::inkey(0);
}

}  // namespace

void FCOPY() {
  rt::Procedure proc("FCOPY");
  const std::string catname = current_catname();
  if (!is_plain_dos_name(catname)) {
    rt::clear_screen();
    refuse_catname(catname);
    rt::clear_screen();
    return;
  }
  rt::declare_private("ZIPFILE", rt::Value::chr(catname + ".ZIP"));
  rt::declare_private("ZIPFILES", rt::Value::chr(""));
  rt::declare_private("ZIPFILED", rt::Value::chr(""));
  const std::string zipfile = text_var("ZIPFILE");
  rt::clear_screen();

  const bool multilib = text_var("DATABASE") == "MULTILIB";
  const rt::Value* defzip = rt::find_var("DEFZIP");
  const bool zip_set = defzip && defzip->is_char();
  if (multilib && !zip_set) {
    rt::set_var("DEFZIP", rt::Value::chr(to_width("D:", kPathWidth)));
  } else if (multilib) {
    rt::WorkArea& a = rt::current_area();
    const rt::Value library = a.field_index("LIBRARY") >= 0 ? a.get("LIBRARY") : rt::Value::chr("");
    rt::set_var("DEFZIP", rt::Value::chr(defzip->str.substr(0, 2) + "\\" + rtrim(library.is_char() ? library.str : "")));
  } else {
    rt::set_var("DEFZIP", proposal("DEFZIP", "A:"));
  }
  ask_path("Where is " + zipfile + " located?", "DEFZIP");
  rt::set_var("ZIPFILES", rt::Value::chr(text_var("DEFZIP") + "\\" + zipfile));
  rt::clear_screen();

  rt::set_var("DEFWORK", proposal("DEFWORK", "A:"));
  ask_path("Where should " + zipfile + " be copied?", "DEFWORK");
  rt::set_var("ZIPFILED", rt::Value::chr(text_var("DEFWORK") + "\\" + zipfile));

  RUNSAVCL(rt::Value::chr(""), rt::Value::number(256), rt::Value::chr(rt::substitute_values_as_is("copy &zipfiles. &zipfiled.")));
  check_copy(text_var("ZIPFILES"), text_var("ZIPFILED"), zipfile);
  rt::clear_screen();
}

}  // namespace diskettes
