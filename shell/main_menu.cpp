/*
 * Draws the main menu, reads one validated choice and dispatches it, round after round, until
 * leave_program ends the run. Each round redraws the menu because the screens the choices open
 * replace it. The UPDATE variable decides both whether the N line is drawn and whether N passes
 * validation, and dispatch checks it again. Leaving, by R or Esc, returns to the start drive and
 * directory noted at entry.
 */
#include "shell/main_menu.h"

#include <string>

#include "common/program_vars.h"
#include "catalogue/cindex.h"
#include "common/drives_and_directories.h"
#include "reports/about.h"
#include "reports/creport.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/read.h"
#include "runtime/screen/screen.h"
#include "common/frame.h"
#include "shell/lookups.h"

namespace shell {

namespace {

using common::text_var;

// Row 2 begins at column 16, so the 49-character line ends at column 64.
static_assert(std::char_traits<char>::length(kContactLine) == 49, "the contact line has 49 characters");

// The diskette screen's choice code: no menu line names it, but the validity expression admits
// chr(200).
constexpr unsigned char kDisketteChoice = 200;

constexpr const char* kChoices[] = {
    "1  Program name lookup",
    "2  Vendor lookup",
    "3  File type lookup",
    "4  Library file name lookup",
    "5  Products produced after a date",
    "6  Recent changes",
    "7  Browse entire directory by type of product",
    "8  Free text search",
    "9  Create index files by vendor, name, library name, and type",
    "0  Reports, documentation, and data conversion",
};

bool update_edition() {
  const rt::Value* v = rt::find_var("UPDATE");
  return v && v->is_logic() && v->logic;
}

}  // namespace

// An xBase expression: CHOICE must occur in the quoted list or be chr(200). N is in the list only
// for the update edition.
std::string choice_validity(bool update) {
  return update ? "choice$'1234567890NHRD' .or.choice=chr(200)" : "choice$'1234567890HRD' .or.choice=chr(200)";
}

int draw_main_menu() {
  rt::clear_screen();
  common::full_frame();
  common::TITLEBOX(2);
  common::colour_of("HI");
  common::centred_heading(1, text_var("TITLE") + text_var("CNOTICE"));
  common::colour_of("NORM");
  rt::say(2, 16, kContactLine);
  int row = 5;
  for (const char* line : kChoices) rt::say(row++, 11, line);
  if (update_edition()) rt::say(row++, 11, "N  Review new and updated PD/Shareware only");
  ++row;
  rt::say(row++, 11, "");  // the line of choice "H" shows no text
  rt::say(row, 11, "R  Return (exit this program)");
  // The ten choices fill rows 5 to 14. Without the N line the blank line is row 16, R is row 17
  // and the prompt is row 19; with it, each of these moves down one.
  return row + 2;
}

void main_menu() {
  for (;;) {
    const int prompt = draw_main_menu();
    // R is the proposed answer, so Enter alone at the prompt leaves the program.
    rt::set_var("CHOICE", rt::Value::chr("R"));
    rt::say(prompt, 5, "Enter selection:");
    rt::get_field(prompt, 22, "CHOICE", "!", choice_validity(update_edition()));
    rt::discard_pending_keys();
    rt::read_fields();
    if (rt::last_key() == 27) leave_program();
    const std::string choice = text_var("CHOICE");
    dispatch(choice.empty() ? ' ' : static_cast<unsigned char>(choice[0]));
  }
}

void dispatch(unsigned char choice) {
  switch (choice) {
    case '1':
    case '2':
    case '4':
      text_lookup(char(choice));
      break;
    case '3':
      type_lookup();
      break;
    case '5':
    case '6':
      date_lookup(char(choice));
      break;
    case '7':
      browse_by_type();
      break;
    case '8':
      free_text_search();
      break;
    case '9':
      catalogue::CINDEX();
      break;
    case '0':
      reports::CREPORT();
      break;
    case 'N':
      if (update_edition()) review_updates();
      break;
    case 'H':
      reports::CUSTHELP();
      break;
    case 'R':
      leave_program();
    case kDisketteChoice:
      diskette_screen();
      break;
    default:
      break;  // "D": the menu is drawn again
  }
}

void leave_program() {
  rt::set_colour("w/n");
  dos::SETDRV(text_var("STARTDRIVE"));
  dos::CD(text_var("STARTDIR"));
  rt::clear_screen();
  rt::end_program(0);
}

}  // namespace shell
