/*
 * Unpacks a catalogue entry's ZIP archive into the work directory $.TMP, lists the files it held
 * and shows or prints the one the user picks. VIEW checks the archive name and the user's location
 * answer with is_dos_file_name and is_dos_path before either reaches a command line, then makes
 * and enters the work directory, empties it and runs unzip through RUNSAVCL. ADIR fills the
 * FILENAME, FILESZ, FILEDATE and FILEINFO arrays, and ACHOICE shows FILEINFO while calling
 * READFILE by name for the keys it passes on. Afterwards the program's directory is current again
 * and DEL, with its answer read from Y.$$$, empties the work directory.
 */
#include "browse/view.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos_names.h"
#include "common/program_vars.h"
#include "common/drives_and_directories.h"
#include "platform/pc.h"
#include "runner/runner.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/value.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_ops.h"
#include "runtime/files/lowfile.h"
#include "runtime/memvars/mem_vars.h"
#include "runtime/screen/achoice.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/read.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/strtran.h"
#include "runtime/tables/workarea.h"
#include "common/frame.h"
#include "viewer/dispfile.h"

namespace browse {

namespace {

using common::text_var;
using common::colour_of;

constexpr int kEnter = 13;
constexpr int kEsc = 27;
// The width of the DEFZIP field in the location question; propose_location pads or cuts every
// proposal to it, so the GET always offers 30 columns.
constexpr size_t kLocationWidth = 30;
// A relative name: MD, CD and ISDIR find it below whatever directory is current when they run.
constexpr const char* kWorkDir = "$.TMP";

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string trim(std::string s) {
  s = trim_right(std::move(s));
  // Leading spaces go as well; an all-blank text gives the empty text.
  const size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

using pc::names::upper;  // DOS upper-casing: ASCII letters only, whatever the locale

// The program's directory as CD takes it: EXEDIR is "" when the program lies in the root.
std::string program_directory() {
  const std::string exedir = text_var("EXEDIR");
  return exedir.empty() ? "\\" : exedir;
}

bool dos_name_char(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // The c != 0 test is needed because strchr also finds the terminating NUL, so a NUL byte would
  // otherwise count as a name character.
  return std::isalnum(u) || (c != 0 && std::strchr("$%'-_@~`!(){}^#&", c) != nullptr);
}

// A message on the screen, then a wait for any key.
void sorry(int row, int col, const std::string& text) {
  rt::say(row, col, text);
  // Keys typed ahead are dropped so that one cannot dismiss the message before it is read.
  rt::discard_pending_keys();
  rt::inkey(0);
}

// Step 2 of the location question: the proposal for DEFZIP, at exactly 30 characters.
void propose_location() {
  const rt::Value* defzip = rt::find_var("DEFZIP");
  // A DEFZIP that does not exist, or is logical or NIL, counts as never set and gets a bare drive
  // letter as its proposal.
  const bool never_set = !defzip || defzip->is_logic() || defzip->is_nil();
  const bool multilib = text_var("DATABASE") == "MULTILIB";
  std::string proposal;
  if (multilib && never_set) {
    proposal = "D:";
  } else if (multilib) {
    // Example: DEFZIP "C:\ARCH" and LIBRARY "GAMES   " propose "C:\GAMES", the drive from DEFZIP
    // and the library of the current entry.
    const rt::Value library = rt::current_area().get("LIBRARY");
    proposal = (defzip->is_char() ? defzip->str.substr(0, 2) : std::string()) + "\\" +
               trim_right(library.is_char() ? library.str : std::string());
  } else if (never_set) {
    proposal = "A:";
  } else {
    // A DEFZIP that is neither text nor unset is proposed in its display form.
    proposal = defzip->is_char() ? defzip->str : rt::display(*defzip);
  }
  proposal.resize(kLocationWidth, ' ');
  rt::set_var("DEFZIP", rt::Value::chr(proposal));
}

void frame_and_heading() {
  colour_of("NORM");
  rt::clear_screen();
  common::full_frame();
  colour_of("HI");
  common::framed_heading(0, text_var("TITLE") + text_var("CNOTICE"));
  colour_of("NORM");
}

// The chooser's line for one file: name in 12 columns, size right-aligned in 8, date.
std::string chooser_line(const rt::Value& name, const rt::Value& size, const rt::Value& date) {
  std::string line = name.is_char() ? name.str : std::string();
  line.resize(12, ' ');
  line += ' ';
  line += rt::format_number(size.is_num() ? size.num : 0, 8, 0);
  line += ' ';
  line += date.is_date() ? rt::display(date) : std::string(8, ' ');
  return line;
}

// The file of list line n: the first 12 characters of the line, right-trimmed.
std::string file_of_line(int n) {
  const rt::Value* info = rt::find_var("FILEINFO");
  // A missing or non-array FILEINFO, or a line number outside it, gives the empty name, which
  // READFILE treats as nothing to show or print.
  if (!info || !info->is_array() || !info->arr || n < 1 || size_t(n) > info->arr->size()) return {};
  const rt::Value& line = (*info->arr)[size_t(n) - 1];
  return line.is_char() ? trim_right(line.str.substr(0, 12)) : std::string();
}

// Removes every file of the current directory (read-only, hidden and system files too).
void empty_current_directory() {
  pc::Dos& dos = pc::the().dos();
  pc::FindState state;
  pc::FindEntry entry;
  std::vector<std::string> names;
  const uint8_t all_files = pc::attr::kReadOnly | pc::attr::kHidden | pc::attr::kSystem;
  // Names are gathered first and removed afterwards, so the removals happen only once the
  // directory search has finished.
  for (int rc = dos.find_first("*.*", all_files, state, entry); rc == pc::err::kOk; rc = dos.find_next(state, entry))
    if (!(entry.attributes & (pc::attr::kDirectory | pc::attr::kVolume))) names.push_back(entry.name);
  for (const std::string& name : names) {
    // Attributes are cleared first because DOS will not remove a read-only file.
    dos.set_attributes(name, 0);
    dos.remove(name);
  }
}

// The answer file for DEL: "Y", a line break and the closing byte.
void write_answer_file() {
  rt::set_alternate_file(text_var("EXEDIR") + "\\Y.$$$");
  rt::set_alternate(true);
  rt::line_output_same_line({rt::Value::chr("Y")});
  rt::line_output();
  rt::set_alternate(false);
  rt::set_alternate_file("");
}

// The list when the work directory holds no files: the empty window, left with Esc as the
// list is (the Esc stays pending as well).
void empty_list() {
  // The same window ACHOICE would use, rows 4 to 23 and columns 2 to 31.
  rt::clear_region(4, 2, 23, 31);
  rt::set_position(4, 2);
  rt::discard_pending_keys();
  // Only Esc ends the wait; every other key is read and ignored.
  while (rt::inkey(0) != kEsc) {
  }
  rt::keyboard("\x1b");
}

}  // namespace

bool is_dos_file_name(const std::string& name) {
  // Only the first full stop splits: "README.TXT" gives README and TXT, while "A.B.C" gives the
  // extension "B.C", whose full stop then fails the character test.
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  // "A." has a full stop but no extension and is refused.
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : base)
    if (!dos_name_char(c)) return false;
  for (char c : ext)
    if (!dos_name_char(c)) return false;
  return true;
}

bool is_dos_path(const std::string& path) {
  std::string rest = path;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(rest[0]))) return false;
    rest = rest.substr(2);
  }
  // Only one leading backslash is dropped, so "\\X" keeps an empty first part, which
  // is_dos_file_name refuses.
  if (!rest.empty() && rest[0] == '\\') rest = rest.substr(1);
  if (rest.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t end = rest.find('\\', start);
    const std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A doubled or trailing backslash makes an empty part and fails; "C:" and "C:\" leave nothing
    // after the prefix and pass.
    if (part != "." && part != ".." && !is_dos_file_name(part)) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool ISDIR(const std::string& pathname) {
  rt::Procedure proc("ISDIR");
  // STRTRAN collapses the doubled backslash that a pathname ending in one produces, e.g. "C:\"
  // gives "C:\deleteme.!!!".
  const std::string test_file = trim(rt::STRTRAN(pathname + "\\deleteme.!!!", "\\\\", "\\"));
  const int handle = rt::FCREATE(test_file, 0);
  // The error is read before FCLOSE so that the close cannot change what the test reports.
  const int error = rt::FERROR();
  if (handle >= 0) rt::FCLOSE(handle);
  // The probe file goes whether or not the create reported success.
  if (rt::file_exists(test_file)) rt::erase_file(test_file);
  return error == 0;
}

int READFILE(int mode, int n, int /*row*/) {
  rt::Procedure proc("READFILE");
  // Calls with a mode below 3 go on at once; only later calls look at the last key.
  if (mode < 3) return rt::kChooserContinue;
  const int key = rt::last_key();
  rt::set_var("KEY", rt::Value::number(key));
  if (key == kEsc) {
    rt::keyboard("\x1b");
    return rt::kChooserAbort;
  }
  const bool show = key == kEnter;
  const bool print = key == 'P' || key == 'p';
  if (!show && !print) return rt::kChooserContinue;
  const std::string dfile = file_of_line(n);
  rt::set_var("DFILE", rt::Value::chr(dfile));
  if (dfile.empty()) return rt::kChooserContinue;
  if (print) {
    // The file is copied straight to the PRN device; the list stays as it is.
    rt::copy_file(dfile, "PRN");
    return rt::kChooserContinue;
  }
  // The screen and row 24's help line are put back once the viewer returns.
  rt::save_screen();
  colour_of("REVERSE");
  rt::erase_to_end_of_line(24, 0);
  rt::say(24, 12, "Press <Esc> to quit reading, <PgUp><PgDn> to move.");
  colour_of("NORM");
  viewer::show_text_file(dfile);
  rt::erase_to_end_of_line(24, 0);
  rt::restore_screen();
  return rt::kChooserContinue;
}

void register_view_functions() {
  rt::register_function("READFILE", [](std::vector<rt::Value>& args) {
    // A missing or non-numeric argument becomes 0, and mode 0 simply continues the list.
    auto number = [&](size_t i) { return i < args.size() && args[i].is_num() ? int(args[i].num) : 0; };
    return rt::Value::number(READFILE(number(0), number(1), number(2)));
  });
}

void VIEW(std::string& zipfile) {
  rt::Procedure proc("VIEW");
  // Registered before ACHOICE can call READFILE by its name.
  register_view_functions();
  rt::clear_screen();

  // The archive's name comes from the catalogue and goes into a command line.
  if (!is_dos_file_name(zipfile)) {
    // The name is cut to 30 characters so the message stays on one row.
    sorry(5, 1, "Sorry, \"" + zipfile.substr(0, 30) + "\" is not a valid DOS file name. Press any key.");
    rt::clear_screen();
    return;
  }

  // Where the archives are.
  propose_location();
  const std::string question = "Where is " + zipfile + " located?";
  rt::say(5, 1, question);
  // The field starts one column after the question.
  rt::get_field(5, 1 + int(question.size()) + 1, "DEFZIP");
  rt::discard_pending_keys();
  rt::read_fields();
  if (rt::last_key() == kEsc) {
    rt::clear_screen();
    return;
  }
  std::string location = upper(trim_right(text_var("DEFZIP")));
  // At most two trailing backslashes are dropped: "A:\" becomes "A:" and the archive path
  // "A:\NAME.ZIP"; a lone "\" becomes the empty text, which names the current directory.
  for (int i = 0; i < 2 && !location.empty() && location.back() == '\\'; ++i) location.pop_back();
  rt::set_var("DEFZIP", rt::Value::chr(location));
  if (!is_dos_path(location)) {
    sorry(7, 1, "Sorry, \"" + location + "\" is not a valid DOS path. Press any key.");
    rt::clear_screen();
    return;
  }
  // The DEF* variables are saved only once the location has passed the path test.
  rt::save_variables("DEFAULT", "DEF*");
  zipfile = location + "\\" + zipfile;
  rt::set_var("ZIPFILE", rt::Value::chr(zipfile));

  frame_and_heading();
  rt::say(5, 5, "Wait while file collection is UNZIPed.");
  rt::set_console(false);
  // The directory is made only when a file cannot be created in it.
  if (!ISDIR(kWorkDir)) dos::MD(kWorkDir);
  colour_of("NORM");
  // Unpacking goes into the work directory or nowhere: the archive could replace the
  // program's own files.
  if (dos::CD(kWorkDir) != 0) {
    sorry(6, 5, "Sorry, the work directory $.TMP could not be made. Press any key.");
    rt::clear_screen();
    rt::set_console(true);
    return;
  }
  // Files an earlier run left behind (one that ended inside the list) would be listed as this
  // archive's: the work directory is emptied before the unpacking as well as after the list.
  empty_current_directory();
  if (!rt::file_exists(zipfile)) {
    sorry(6, 5, "Sorry, " + zipfile + " could not be found. Press any key.");
    rt::clear_screen();
    dos::CD(program_directory());
    rt::set_console(true);
    return;
  }
  // The command takes EXEDIR and ZIPFILE as they are, which is why both names were checked above;
  // unzip's output goes to NUL.
  RUNSAVCL(rt::Value::chr(""), rt::Value::number(256),
           rt::Value::chr(rt::substitute_values_as_is("&exedir.\\unzip &zipfile -o >nul")));

  // The files found, and the chooser's lines.
  rt::clear_screen();
  // Counts the files unpacked into the work directory, which is still current.
  const int count = rt::ADIR("*.*");
  rt::set_var("FILECOUNT", rt::Value::number(count));
  // The arrays get at least one element so that they exist even when nothing was unpacked.
  const size_t elements = size_t(count > 0 ? count : 1);
  const rt::Value names = rt::Value::array(elements), sizes = rt::Value::array(elements),
                  dates = rt::Value::array(elements), info = rt::Value::array(elements);
  rt::set_var("FILENAME", names);
  rt::set_var("FILESZ", sizes);
  rt::set_var("FILEDATE", dates);
  rt::set_var("FILEINFO", info);
  if (count > 0) rt::ADIR("*.*", &names, &sizes, &dates);
  for (int i = 1; i <= count; ++i) {
    rt::set_var("I", rt::Value::number(i));
    (*info.arr)[size_t(i) - 1] = rt::Value::chr(
        chooser_line((*names.arr)[size_t(i) - 1], (*sizes.arr)[size_t(i) - 1], (*dates.arr)[size_t(i) - 1]));
  }

  frame_and_heading();
  colour_of("REVERSE");
  rt::say(2, 2, "Filename    File Size     Date");
  colour_of("HI");
  rt::say(3, 2, std::string(31, '='));
  rt::say(2, 40, "Highlight file with cursor control");
  rt::say(3, 40, "keys. Then press <Enter> to view");
  rt::say(4, 40, "file or <P> to print file to LPT1.");
  colour_of("NORM");
  if (count > 0) {
    // NUM receives what ACHOICE returns; READFILE does the showing and printing while the list is
    // open.
    rt::set_var("NUM", rt::Value::number(rt::ACHOICE(4, 2, 23, 31, info, rt::Value::boolean(true), "readfile")));
  } else {
    empty_list();
  }

  // Written before DEL runs, since DEL reads its confirmation for *.* from this file.
  write_answer_file();
  dos::CD(program_directory());
  // Runs from the program's directory, where "$.tmp" names the work directory again.
  RUNSAVCL(rt::Value::chr(""), rt::Value::chr(rt::substitute_values_as_is("del $.tmp\\*.* <&exedir.\\y.$$$ >nul")));
  colour_of("NORM");
  rt::clear_screen();
  rt::set_console(true);
}

}  // namespace browse
