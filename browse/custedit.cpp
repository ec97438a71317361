#include "browse/custedit.h"

#include <string>
#include <string_view>

#include "common/program_vars.h"
#include "diskettes/fcopy.h"
#include "browse/view.h"
#include "runtime/expr/value.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/memoedit.h"
#include "runtime/screen/memoline.h"
#include "runtime/screen/screen.h"
#include "runtime/tables/workarea.h"
#include "common/edition.h"
#include "common/frame.h"

namespace browse {

using common::colour_of;
using common::logic_var;
using common::text_var;

namespace {

// Memo texts are shown in lines of this many columns from column 3.
constexpr int kMemoWidth = 74;
constexpr int kMemoLeft = 3;

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string field_text(const char* name) {
  rt::Value v = rt::current_area().get(name);
  return v.is_char() ? v.str : std::string();
}

// One row of labels and values, each placed one column after the end of the one before, as
// SAY and GET place them. Values are shown like input fields that are never read: in the
// enhanced colour, at the width of their field in the table.
class Row {
 public:
  Row(int row, int col) : row_(row), col_(col) {}

  void label(std::string_view text) { place(text, rt::standard_attribute()); }
  void value(const char* field) { place(rt::display(rt::current_area().get(field)), rt::enhanced_attribute()); }

 private:
  void place(std::string_view text, uint8_t attribute) {
    rt::write_at(row_, col_, text, attribute);
    col_ += int(text.size()) + 1;
  }
  int row_, col_;
};

// A memo line as the screen shows it: always the full width, so that a shorter text blanks
// what a longer one left on these rows (MEMOLINE gives the empty text past the last line).
std::string memo_row(const std::string& text, int line) {
  std::string s = rt::MEMOLINE(text, kMemoWidth, line, 4, true);
  s.resize(kMemoWidth, ' ');
  return s;
}

void disk_and_file_part(Row& row) {
  if (trimmed(field_text("CATNAME")).empty()) return;
  if (!logic_var("UPDATE")) {
    row.label("On ORV disk#");
    row.value("DISKNUM");
    row.label("Filename");
    row.value("CATNAME");
    return;
  }
  const rt::Value disk = rt::current_area().get("DISKNUM");
  if (disk.is_num() && disk.num == 0) {
    row.label(" Main library file name:");
    row.value("CATNAME");
  } else {
    row.label("Update Disk");
    row.value("DISKNUM");
    row.label("Filename");
    row.value("CATNAME");
  }
}

void draw_entry() {
  common::full_frame();
  colour_of("HI");
  common::framed_heading(0, text_var("TITLE") + text_var("CNOTICE"));
  colour_of("NORM");

  rt::clear_region(2, 3, 2, 78);
  Row name(2, 3);
  name.label("Name");
  name.value("NAME");
  disk_and_file_part(name);

  const std::string msg = vendor_status(field_text("GOODADDRES"));
  rt::set_var("MSG", rt::Value::chr(msg));
  Row vendor(3, 3);
  vendor.label("Vendor ");
  vendor.value("VENDOR");
  vendor.label(msg);

  Row address(4, 3);
  address.label("Address");
  address.value("ADDRESS1");
  if (common::multilib()) {
    address.label("Library");
    address.value("LIBRARY");
  }
  Row address2(5, 3);
  address2.label("       ");
  address2.value("ADDRESS2");
  address2.label("Entry last updated");
  address2.value("ADDDATE");
  Row address3(6, 3);
  address3.label("       ");
  address3.value("ADDRESS3");
  address3.value("COUNTRY");
  Row phone(7, 3);
  phone.label("Phone");
  phone.value("PHONES");
  Row price(8, 3);
  price.label("Price");
  price.value("PRICE");
  price.label("Released");
  price.value("RELDATE");
  price.label("ZIP file size");
  price.value("FILESIZE");
  Row type(9, 3);
  type.label("Type");
  type.value("TYPE");

  colour_of("REVERSE");
  const std::string description = field_text("DESCRIPTIO");
  for (int line = 1; line <= 4; ++line) rt::say(9 + line, kMemoLeft, memo_row(description, line));

  colour_of("NORM");
  rt::clear_region(14, 3, 22, 78);
  const std::string advert = field_text("ADVERT");
  if (!trimmed(advert).empty()) {
    colour_of("HI");
    rt::say(14, 20, "Additional Product Information:");
    colour_of("REVERSE");
    for (int line = 1; line <= 8; ++line) rt::say(14 + line, kMemoLeft, memo_row(advert, line));
  }
  colour_of("REVERSE");
  rt::say(23, 1, kRecordKeys);
  colour_of("NORM");
}

// Row 23 while a search for the next or previous entry runs.
void searching(const char* text) {
  colour_of("REVERSE");
  rt::say(23, 1, std::string(78, ' '));
  rt::say(23, 1, text);
  colour_of("NORM");
}

void next_entry() {
  searching("Searching for next entry...");
  rt::WorkArea& cat = rt::current_area();
  const uint32_t last_shown = cat.recno();
  cat.skip(1);
  if (!cat.eof()) return;
  rt::say(23, 1, std::string(78, ' '));
  rt::say(23, 1, "Last matching entry. Strike any key to continue...");
  rt::discard_pending_keys();
  rt::inkey(0);
  // Back to the entry shown last, which the forward search has just found to be the last one
  // in reach; going there directly spares a second search of the same stretch.
  cat.go_to(last_shown);
}

void previous_entry() {
  searching("Searching for previous entry...");
  rt::current_area().skip(-1);
}

void more_information() {
  colour_of("REVERSE");
  rt::MEMOEDIT(field_text("ADVERT"), 15, 3, 22, 76, false);
  colour_of("NORM");
}

// V: the archive viewer for the entry's ZIP file; true when it left an Esc pending, which
// takes the user back past this screen too.
bool view_contents() {
  const std::string catname = trimmed(field_text("CATNAME"));
  if (catname.empty()) return false;
  std::string zipfile = catname + ".ZIP";
  rt::set_var("ZIPFILE", rt::Value::chr(zipfile));
  VIEW(zipfile);
  rt::set_var("ZIPFILE", rt::Value::chr(zipfile));
  return rt::inkey(-1) == 27;
}

}  // namespace

std::string vendor_status(const std::string& goodaddres) {
  if (goodaddres == "N") return "Last known data for vendor   ";
  if (goodaddres == "M") return "Moved, no forwarding address ";
  if (goodaddres == "U") return "Vendor unknown to Post Office";
  if (goodaddres == "O") return "Vendor out of business       ";
  return std::string(29, ' ');
}

void CUSTEDIT() {
  rt::Procedure proc("CUSTEDIT");
  rt::clear_screen();
  // The current area is looked up afresh at each step: the copy command and the archive
  // viewer may select other areas while they run.
  while (!rt::current_area().eof()) {
    draw_entry();
    rt::discard_pending_keys();
    const int key = rt::inkey(0);
    rt::set_var("M", rt::Value::number(key));
    switch (key) {
      case 1:
        rt::current_area().go_top();
        break;
      case 6:
        rt::current_area().go_bottom();
        break;
      case 13: case 3: case 'N': case 'n': case 24:
        next_entry();
        break;
      case 18: case 'P': case 'p': case 5:
        previous_entry();
        break;
      case 'M': case 'm':
        more_information();
        break;
      case 'V': case 'v':
        if (view_contents()) return;
        break;
      case 'C': case 'c':
        diskettes::FCOPY();
        break;
      case 'X': case 'x': case 27:
        return;
      default:
        break;
    }
  }
}

}  // namespace browse
