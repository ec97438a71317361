// The diskette set builder. Walks the catalogue in diskette and file-name order (DISKNAME.NTX)
// and, for each diskette number from the start number on, prepares a diskette (CLEARDSK),
// marks it DISK.nnn, copies the entries' archives onto it, dates the markers and appends the
// diskette's listing to DISKDIR.TXT. The drives typed are used in turn; the operator is asked
// for new diskettes whenever the last of them has been written.
#include "diskettes/lib2disk.h"

#include <set>
#include <string>

#include "common/program_vars.h"
#include "diskettes/cleardsk.h"
#include "diskettes/library_name.h"
#include "platform/fat/diskettes.h"
#include "runner/runner.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_ops.h"
#include "runtime/index/index.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/read.h"
#include "runtime/screen/screen.h"
#include "runtime/tables/workarea.h"
#include "viewer/dispfile.h"

namespace diskettes {

namespace {

using common::text_var;
using common::number_var;
using common::colour_of;

constexpr double kMaxBytes = 1457664;  // free bytes of a freshly formatted 1.44 MB diskette
constexpr const char* kIndexKey = "str(disknum,3,0)+catname";
constexpr const char* kIndexFile = "DISKNAME";

std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string right3(double n) { return rt::format_number(n, 3, 0); }

std::string zero3(double n) {
  std::string s = std::to_string(long(n));
  while (s.size() < 3) s.insert(s.begin(), '0');
  return s;
}

// Every command of the run but the plain-service copy goes through the runner, keeping its
// memory image in the current directory.
void run(const char* command) { RUNSAVCL(rt::Value::chr(""), rt::Value::chr(rt::substitute(command))); }

// The archive copy: FFILE holds catalogue data, so its value goes in as it is.
constexpr const char* kCopy = "copy &defzipdrive.&defzipdir.\\&ffile &drive.:&ffile";

void set_drive(char letter) {
  rt::set_var("DRIVE", rt::Value::chr(std::string(1, letter)));
  rt::set_var("DR", rt::Value::number(double(static_cast<unsigned char>(letter)) - 64));
}

// Why the trimmed drive list cannot be used, or "" when it can: one to four distinct letters
// without blanks between them, each a diskette drive of this PC (A or B). Any other drive
// would be formatted or emptied with DEL: the hard disk holding the collection among them.
std::string drives_problem(const std::string& drives) {
  if (drives.empty()) return "Type at least one drive letter.";
  std::set<char> seen;
  for (char c : drives) {
    if (c == ' ') return "No blanks between the drive letters, please.";
    if (c < 'A' || c > 'Z') return "Drives are letters A to Z.";
    if (!seen.insert(c).second) return "Each drive only once, please.";
    if (c != 'A' && c != 'B') return std::string(1, c) + ": is not a diskette drive. Use A or B.";
  }
  return std::string();
}

void questions() {
  for (;;) {
    rt::clear_screen();
    rt::say(4, 5, "Date for directories?");
    rt::get_field(4, rt::col() + 1, "MARKDATE");
    rt::say(7, 5, "Use which drives (A,B,C,D,etc.)?");
    rt::get_field(7, rt::col() + 1, "DRIVES", "!!!!");
    rt::say(8, 5, "Format disks before copying?");
    rt::get_field(8, rt::col() + 1, "FORMAT", "!", "format$'YN'");
    rt::say(10, 5, "Start at disk number");
    rt::get_field(10, rt::col() + 1, "STARTNO", "", "startno>0");
    rt::say(11, 5, "Rebuild index (if you are starting from scratch)?");
    rt::get_field(11, rt::col() + 1, "REINDEX", "!", "reindex$'YN'");
    rt::say(12, 5, "VERY tight memory (RUN error)?");
    rt::get_field(12, rt::col() + 1, "TIGHT", "!", "tight$'YN'");
    rt::read_fields();
    const std::string problem = drives_problem(trim(text_var("DRIVES")));
    if (problem.empty()) return;
    // A repeated drive would be prepared again without a prompt, over the diskette just
    // written; a blank list has no drive at all. Ask again, with the other answers kept.
    rt::line_output({rt::Value::chr("\a")});
    rt::say(14, 5, problem + " Press any key...");
    rt::discard_pending_keys();
    rt::inkey(0);
  }
}

void write_listing_entry() {
  run("echo . >>diskdir.txt");
  run("echo ******  &database Disk# &hidisk  ****** >>diskdir.txt");
}

// The diskette prompt: false on Esc. Any other key means new diskettes are in the drives.
bool ask_for_diskettes() {
  rt::say(6, 5, "Insert new disk(s). Press any key to continue.");
  rt::say(7, 9, "press <Esc> to quit.");
  rt::say(8, 9, "press \"F\" to format next and all future disks.");
  rt::say(9, 9, "press \"U\" to stop formatting all future disks.");
  rt::set_position(10, 9);
  rt::discard_pending_keys();
  const int m = rt::inkey(0);
  rt::set_var("M", rt::Value::number(m));
  if (m == 27) return false;
  if (m == 'F' || m == 'f') rt::set_var("FORMAT", rt::Value::chr("Y"));
  if (m == 'U' || m == 'u') rt::set_var("FORMAT", rt::Value::chr("N"));
  for (char c : trim(text_var("DRIVES")))
    if (c == 'A' || c == 'B') pc::insert_new_diskette(c - 'A');
  return true;
}

}  // namespace

void LIB2DISK(const std::string& kind) {
  rt::Procedure proc("LIB2DISK");
  rt::declare_private("DRIVETYPE", rt::Value::chr(kind));
  rt::declare_private("MAXBYTES", rt::Value::number(kMaxBytes));
  rt::declare_private("DISKSPERDI", rt::Value::number(1));
  rt::declare_private("MARKDATE", rt::eval_text("date()"));
  rt::declare_private("DRIVES", rt::Value::chr("A   "));
  set_drive('A');
  rt::declare_private("FORMAT", rt::Value::chr("Y"));
  rt::declare_private("STARTNO", rt::Value::number(1));
  rt::declare_private("REINDEX", rt::Value::chr("Y"));
  rt::declare_private("TIGHT", rt::Value::chr("N"));
  rt::declare_private("FIRSTDISK", rt::Value::boolean(true));
  rt::declare_private("OLDDISK", rt::Value::number(1));
  rt::declare_private("DISK", rt::Value::chr(""));
  rt::declare_private("HIDISK", rt::Value::chr(""));
  rt::declare_private("FFILE", rt::Value::chr(""));
  rt::declare_private("DFILE", rt::Value::chr(""));

  questions();

  // MM/DD/YY becomes MM-DD-YY (a blank date gives blanks and hyphens).
  const std::string date_text = rt::display(rt::get_var("MARKDATE")) + "        ";
  rt::set_var("MARKDATE", rt::Value::chr(date_text.substr(0, 2) + "-" + date_text.substr(3, 2) + "-" +
                                         date_text.substr(6, 2)));
  const std::string drives = trim(text_var("DRIVES"));
  rt::set_var("DRIVES", rt::Value::chr(drives));
  set_drive(drives[0]);

  rt::select("CATDB");
  if (text_var("REINDEX") == "Y") {
    rt::line_output();
    rt::line_output({rt::Value::chr("Indexing by disk # & file name")});
    rt::index_on(kIndexKey, kIndexFile);
  }
  rt::close_indexes();
  rt::set_index({kIndexFile});
  rt::WorkArea& catalogue = rt::current_area();
  catalogue.go_top();
  write_answer_files();
  rt::clear_screen();

  const double disksperdi = number_var("DISKSPERDI");
  const double startno = number_var("STARTNO");
  rt::set_var("FIRSTDISK", rt::Value::boolean(true));
  rt::set_var("OLDDISK", rt::Value::number(1));
  rt::set_var("DISK", rt::Value::chr(right3(startno)));
  rt::seek(rt::Value::chr(right3(startno)));
  rt::set_var("HIDISK", rt::Value::chr(right3(startno + disksperdi - 1)));
  rt::erase_file("DISKDIR.TXT");

  const int disknum_field = catalogue.field_index("DISKNUM");
  bool quit = false;
  while (!catalogue.eof() && !quit) {
    const rt::Value disknum_value = catalogue.get(disknum_field);
    const double disknum = disknum_value.is_num() ? disknum_value.num : 0;
    const bool firstdisk = rt::get_var("FIRSTDISK").logic;
    if (right3(disknum) <= text_var("HIDISK") && !firstdisk) {
      if (disknum != number_var("OLDDISK")) {
        rt::set_var("DISK", rt::Value::chr(zero3(disknum)));
        rt::set_colour("b/b");
        run("ren >&drive.:disk.&disk");
        rt::set_var("OLDDISK", rt::Value::number(disknum));
        colour_of("NORM");
      }
      const std::string catname = current_catname();
      if (!is_plain_dos_name(catname)) {
        refuse_catname(catname);
        catalogue.skip(1);
        continue;
      }
      rt::set_var("FFILE", rt::Value::chr(catname + ".zip"));
      rt::line_output({disknum_value, rt::Value::chr(text_var("FFILE"))});
      const std::string copy = rt::substitute_values_as_is(kCopy);
      if (text_var("TIGHT") == "Y")
        RUNSAVCL(rt::Value::chr(""), rt::Value::number(128), rt::Value::chr(copy));
      else
        rt::run_command(copy);
      if (!rt::file_exists(text_var("DRIVE") + ":" + text_var("FFILE"))) {
        rt::line_output({rt::Value::chr(rt::substitute_values_as_is("\a&ffile was not copied!"))});
        rt::discard_pending_keys();
        rt::set_var("M", rt::Value::number(rt::inkey(0)));
      }
      catalogue.skip(1);
      continue;
    }

    // A diskette boundary.
    if (!firstdisk) {
      rt::line_output();
      write_listing_entry();
      run("fd &drive.:disk.* /d&markdate /t00:00:00");
      run("dir &drive.: >>diskdir.txt");
      rt::clear_screen();
      rt::line_output({rt::Value::chr("\a")});
      const double hidisk = std::stod("0" + trim(text_var("HIDISK")));
      rt::say(4, 5, "Just finished writing disks " + trim(rt::format_number(hidisk - (disksperdi - 1), 10, 0)) +
                        " to " + trim(rt::format_number(hidisk, 10, 0)) + ".");
    }
    const std::string drive = text_var("DRIVE");
    const size_t at = drives.find(drive);
    if (at + 1 == drives.size() || firstdisk) {
      if (!ask_for_diskettes()) {
        quit = true;
        break;
      }
      set_drive(drives[0]);
      rt::set_var("FIRSTDISK", rt::Value::boolean(false));
    } else {
      set_drive(drives[at + 1]);
    }
    CLEARDSK();
    rt::set_colour("b/b");
    rt::set_var("DISK", rt::Value::chr(zero3(disknum)));
    run("ren >&drive.:disk.&disk");
    colour_of("NORM");
    rt::set_var("OLDDISK", rt::Value::number(disknum));
    rt::set_var("HIDISK", rt::Value::chr(right3(disknum + disksperdi - 1)));
    rt::clear_screen();
  }

  run("fd &drive.:disk.* /d&markdate /t00:00:00");
  rt::clear_screen();
  rt::line_output();
  rt::discard_pending_keys();
  if (catalogue.eof()) {
    write_listing_entry();
    run("dir &drive.: >>diskdir.txt");
  }
  colour_of("REVERSE");
  rt::say(24, 12, "<Esc> to quit, <PgUp><PgDn> to move");
  colour_of("NORM");
  rt::set_var("DFILE", rt::Value::chr("diskdir.txt"));
  viewer::show_text_file(text_var("DFILE"));
  colour_of("NORM");
  rt::erase_to_end_of_line(24, 0);
  rt::clear_screen();
  rt::say(5, 5, "Take out the last disk!");
  rt::discard_pending_keys();
  rt::line_output({rt::Value::chr("Press any key to continue...")});
  rt::set_var("M", rt::Value::number(rt::inkey(0)));
}

}  // namespace diskettes
