#include "reports/creport.h"

#include <string>

#include "common/program_vars.h"
#include "catalogue/catalogue_files.h"
#include "reports/disklist.h"
#include "runtime/expr/value.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/read.h"
#include "runtime/screen/screen.h"
#include "runtime/files/file_ops.h"
#include "runtime/index/index.h"
#include "runtime/tables/record_copy.h"
#include "runtime/tables/workarea.h"
#include "common/frame.h"
#include "viewer/dispfile.h"

namespace reports {

namespace {

using common::text_var;
using common::colour_of;

constexpr int kEsc = 27;
constexpr size_t kDescriptionColumns = 65;

struct MenuLine {
  int row;
  const char* text;
};
constexpr MenuLine kMenu[] = {
    {6, "1  Files, dates, disk#s, and descriptions by type"},
    {7, "2  Files by disk number"},
    {8, "3  Convert to columnar, flat file ASCII form of database"},
    {9, "4  Convert to delimited ASCII form of database"},
    {10, "5  Print \"README\" file for instructions on this directory"},
    {11, "6  Read \"README\" file for instructions on this directory"},
    {13, "R  Return (to previous menu)"},
};

void draw_menu(const std::string& titler) {
  rt::clear_screen();
  common::full_frame();
  common::TITLEBOX(1);
  colour_of("HI");
  common::centred_heading(1, titler);
  colour_of("NORM");
  for (const MenuLine& line : kMenu) rt::say(line.row, 11, line.text);
}

// Choices 2 to 4: only the entries on a library diskette, or all of them.
void library_question() {
  constexpr const char* kQuestion = "Include only products in Library (L), or all products (A)?";
  rt::set_var("ANSR", rt::Value::chr("L"));
  rt::say(15, 5, kQuestion);
  rt::get_field(15, 5 + int(std::char_traits<char>::length(kQuestion)) + 1, "ANSR", "!", "ansr$'AL'");
  rt::read_fields();
  if (text_var("ANSR") == "L") rt::current_area().set_filter("disknum<>0");
  rt::clear_screen();
}

// One line of the report by diskette number, made in `line`; `value` and `line` keep their
// buffers from one entry to the next.
void disk_line(rt::WorkArea& catalogue, int disknum_field, int catname_field, int description_field,
               rt::Value& value, std::string& line) {
  catalogue.get(disknum_field, value);
  line.assign(rt::format_number(value.is_num() ? value.num : 0, 3, 0));
  line += ' ';
  catalogue.get(catname_field, value);
  if (value.is_char()) line += value.str;
  line += ' ';
  catalogue.get_start(description_field, kDescriptionColumns, value);  // the line shows no more
  if (value.is_char()) line += value.str;
}

void files_by_disk_number() {
  library_question();
  rt::say(5, 5, "Creating report by disk number to file \"DISKLIST.TXT\"");
  rt::WorkArea& catalogue = rt::current_area();
  rt::index_on("disknum", "TEMP");
  catalogue.go_top();
  // The report begins at diskette 1: entries outside the library (0) are never listed. When
  // no entry is on diskette 1 the seek ends at the end of the table and the report is empty.
  rt::index_settings().soft_seek = false;
  rt::seek(rt::Value::number(1));
  rt::set_alternate_file("DISKLIST.TXT");
  rt::set_alternate(true);
  rt::set_console(false);
  const int disknum_field = catalogue.field_index("DISKNUM");
  const int catname_field = catalogue.field_index("CATNAME");
  const int description_field = catalogue.field_index("DESCRIPTIO");
  rt::Value value;
  std::string line;
  while (!catalogue.eof()) {
    disk_line(catalogue, disknum_field, catname_field, description_field, value, line);
    rt::line_output_text(line);
    catalogue.skip(1);
  }
  rt::close_indexes();
  rt::set_alternate(false);
  rt::set_alternate_file("");
  rt::set_console(true);
}

void convert(const char* message, const char* file, rt::TextFormat format) {
  library_question();
  rt::say(5, 5, message);
  rt::copy_to_text(file, format, '"');
}

// The collection's README, a file of that name without extension in the current directory.
bool readme_found() {
  if (rt::file_exists("readme")) return true;
  rt::clear_screen();
  rt::say(5, 5, "Sorry, can't find the README file. Press any key to continue.");
  rt::set_var("M", rt::Value::number(rt::inkey(0)));
  return false;
}

void read_readme() {
  rt::clear_screen();
  colour_of("REVERSE");
  rt::say(24, 28, "Press <Esc> key to exit.");
  colour_of("NORM");
  viewer::show_text_file("readme");
  rt::clear_screen();
}

}  // namespace

void CREPORT() {
  // CHOICE and ANSR belong to the main procedure; ANSR is made there when it does not exist
  // yet, so that its answer outlives this menu like CHOICE's.
  if (!rt::find_var("ANSR")) rt::set_var("ANSR", rt::Value::chr(" "));
  rt::Procedure proc("CREPORT");
  const std::string titler = text_var("TITLE") + " Reports and Conversion Menu";
  rt::set_var("TITLER", rt::Value::chr(titler));

  rt::select(catalogue::kCatalogueAlias);
  rt::close_indexes();
  for (;;) {
    draw_menu(titler);
    rt::set_var("CHOICE", rt::Value::chr("R"));
    rt::say(15, 5, "Enter selection:");
    rt::get_field(15, 22, "CHOICE", "!", "choice$'123456R'");
    rt::discard_pending_keys();
    rt::read_fields();
    const std::string choice = text_var("CHOICE");
    if (rt::last_key() == kEsc || choice == "R") {
      rt::clear_screen();
      return;
    }
    switch (choice.empty() ? ' ' : choice[0]) {
      case '1':
        DISKLIST();
        break;
      case '2':
        files_by_disk_number();
        break;
      case '3':
        convert("Creating columnar ASCII format file \"DATABASE.COL\"", "DATABASE.COL", rt::TextFormat::kSdf);
        break;
      case '4':
        convert("Copying database to delimited file \"DATABASE.DEL\"", "DATABASE.DEL", rt::TextFormat::kDelimited);
        break;
      case '5':
        if (readme_found()) rt::copy_file("README", "PRN");
        break;
      case '6':
        if (readme_found()) read_readme();
        break;
      default:
        break;
    }
    rt::select(catalogue::kCatalogueAlias);
    rt::current_area().set_filter("");
  }
}

}  // namespace reports
