// The diskette screen: reached by the menu choice with character code 200, which no menu line
// names. Runs in the main procedure's frame, so ZIPSOURCE and ANSR are its variables.
#include <string>

#include "common/program_vars.h"
#include "platform/dos/dos_names.h"
#include "catalogue/catalogue_files.h"
#include "diskettes/lib2disk.h"
#include "common/drives_and_directories.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/read.h"
#include "runtime/screen/screen.h"
#include "runtime/files/file_ops.h"
#include "runtime/files/lowfile.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/line_output.h"
#include "runtime/memvars/mem_vars.h"
#include "common/frame.h"
#include "shell/main_menu.h"

namespace shell {

namespace {

using common::text_var;
using common::colour_of;

constexpr size_t kLocationWidth = 20;
constexpr size_t kMessageWidth = 73;  // columns 5 to 77, inside the frame
constexpr int kEsc = 27;

using pc::names::upper;  // DOS upper-casing: ASCII letters only, whatever the locale

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string to_width(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// What keeps the folder from serving as the library's source, "" when it holds a ZIP file.
std::string library_folder_problem(const std::string& location) {
  std::string folder = location;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  if (rt::ADIR(folder + "\\*.ZIP") > 0) return "";
  const bool root = folder.empty() || (folder.size() == 2 && folder[1] == ':');
  if (!root && !dos::is_directory(folder)) return "There is no folder " + location + ". Type another or press Esc.";
  return "There is no ZIP file in " + location + ". Type another or press Esc.";
}

}  // namespace

void diskette_screen() {
  rt::clear_screen();
  // The location proposed on first use; a saved one replaces it. A saved file that holds no
  // text under that name (damaged, or written by something else) leaves the proposal.
  const std::string proposal = "Z:\\" + upper(text_var("DATABASE"));
  rt::set_var("ZIPSOURCE", rt::Value::chr(proposal));
  if (rt::file_exists(catalogue::kZipSourceFile)) rt::restore_variables(catalogue::kZipSourceFile);
  const rt::Value* saved = rt::find_var("ZIPSOURCE");
  const std::string location = saved && saved->is_char() ? saved->str : proposal;
  rt::set_var("ZIPSOURCE", rt::Value::chr(to_width(location, kLocationWidth)));

  rt::clear_screen();
  common::full_frame();
  common::TITLEBOX(2);
  colour_of("HI");
  common::centred_heading(1, "Copy files to disks");
  colour_of("NORM");

  rt::set_var("ANSR", rt::Value::chr("     "));
  rt::say(9, 5, "Make 3.5\" HD library (35HD)");
  rt::say(12, 5, "Enter Selection:");
  rt::say(13, 5, "(Leave blank to exit)");
  rt::say(14, 5, "Enter location of library ZIP files (CD-ROM directory)");
  rt::say(15, 8, "For example, H:\\CATDIRS");
  rt::say(17, 5, "This program needs Nortons \"FD\" program on path to set dates.");
  rt::say(18, 5, "Don't worry about 'Required parameter missing' messages.");
  rt::say(19, 5, "You may need DOS 5.0 to format disks.");
  for (;;) {
    rt::get_field(12, 22, "ANSR", "!!!!!");
    rt::get_field(15, 32, "ZIPSOURCE");
    rt::read_fields();
    const bool esc = rt::last_key() == kEsc;

    const std::string source = upper(rtrim(text_var("ZIPSOURCE")));
    rt::set_var("ZIPSOURCE", rt::Value::chr(source));
    rt::save_variables("ZIPSOURC", "ZIPSOURCE");
    rt::set_var("DEFZIPDRIV", rt::Value::chr(source.substr(0, 2)));
    rt::set_var("DEFZIPDIR", rt::Value::chr(source.size() > 2 ? source.substr(2) : std::string()));
    if (rtrim(text_var("ANSR")) != "35HD") return;
    // A library built from a folder without archives would report every entry as not copied,
    // one key at a time: the folder is named and asked for again; Esc leaves.
    const std::string problem = library_folder_problem(source);
    if (problem.empty()) break;
    if (esc) return;
    rt::line_output_same_line({rt::Value::chr("\a")});
    rt::say(21, 5, to_width(problem, kMessageWidth));
    rt::set_var("ZIPSOURCE", rt::Value::chr(to_width(source, kLocationWidth)));
  }
  diskettes::LIB2DISK("35HD");
}

}  // namespace shell
