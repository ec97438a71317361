#include "browse/pickit.h"

#include <string>

#include "common/program_vars.h"
#include "platform/dos/dos_names.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/memoline.h"
#include "runtime/screen/screen.h"
#include "runtime/index/index.h"
#include "runtime/tables/workarea.h"
#include "common/edition.h"

namespace browse {

using common::colour_of;
using common::logic_var;
using common::text_var;

namespace {

// Box strings: corners and edges from the top-left clockwise, then the character that fills
// the inside.
constexpr const char* kListBox = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA ";
constexpr const char* kPanelBox = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ";

constexpr int kKeyEnter = 13, kKeyEsc = 27, kKeyUp = 5, kKeyDown = 24, kKeyPgDn = 3, kKeyPgUp = 18,
              kKeyHome = 1, kKeyEnd = 6;

// Columns 2 to 19 inside the list box.
constexpr size_t kListWidth = 18;

rt::Value current_type() { return rt::current_area().get("TYPE"); }

// The current type as the list shows it: a type table whose TYPE is wider than the list column
// has its names cut there, so that they never run over the boxes. Narrower names stay as wide
// as their field.
rt::Value listed_type() {
  rt::Value type = current_type();
  if (type.is_char() && type.str.size() > kListWidth) type.str.resize(kListWidth);
  return type;
}

void draw_empty_picker() {
  colour_of("HI");
  rt::clear_screen();
  colour_of("REVERSE");
  rt::say(0, 1, "     File Types     ");
  rt::say(0, 26, std::string(19, ' ') + "Type Description" + std::string(19, ' '));
  colour_of("NORM");
  rt::box(1, 1, 24, 20, kListBox);
  rt::box(1, 26, 8, 79, kPanelBox);
  colour_of("HI");
  rt::box(10, 26, 14, 69, kPanelBox);
  rt::say(11, 28, "Use arrow keys to highlight the type you");
  rt::say(12, 28, "want. Press <Enter> to select, <Esc> to");
  rt::say(13, 28, "exit without selecting a type.");
}

void ring_bell() { rt::line_output_same_line({rt::Value::chr("\a")}); }

void letter_jump(Picker& p) {
  rt::WorkArea& types = rt::current_area();
  p.saverec = types.recno();
  rt::seek(rt::Value::chr(std::string(1, p.skey)));
  if (!types.eof()) {
    PC_DISP(p, true);
    PC_HIDSP(p);
  } else {
    ring_bell();
    types.go_to(p.saverec);
  }
}

void line_up(Picker& p) {
  rt::WorkArea& types = rt::current_area();
  if (types.recno() == p.firstrec) return;
  if (p.currow > p.scrltop) {
    PC_LODSP(p);
    --p.currow;
    types.skip(-1);
    PC_HIDSP(p);
  } else {
    types.skip(-1);
    PC_DISP(p, true);
    PC_HIDSP(p);
  }
}

void line_down(Picker& p) {
  rt::WorkArea& types = rt::current_area();
  if (types.recno() == p.lastrec) return;
  if (p.currow < p.scrlbot) {
    PC_LODSP(p);
    ++p.currow;
    types.skip(1);
    PC_HIDSP(p);
  } else {
    // Back to the second row's type, then list a full page: the list moves up one line and the
    // last type listed, the next one, is highlighted on the bottom row.
    types.skip(2 - p.scrlheight);
    PC_DISP(p, false);
    PC_HIDSP(p);
  }
}

void page_down(Picker& p) {
  rt::WorkArea& types = rt::current_area();
  types.skip((p.scrltop - p.currow) + 2 * p.scrlheight - 1);
  if (types.eof()) {
    types.skip(-p.scrlheight);
    PC_DISP(p, false);
  } else {
    types.skip(1 - p.scrlheight);
    PC_DISP(p, true);
  }
  PC_HIDSP(p);
}

void page_up(Picker& p) {
  rt::WorkArea& types = rt::current_area();
  types.skip(p.scrltop - p.currow - p.scrlheight);
  if (types.bof()) types.go_top();
  PC_DISP(p, true);
  PC_HIDSP(p);
}

void last_page(Picker& p) {
  rt::WorkArea& types = rt::current_area();
  types.go_bottom();
  types.skip(1 - p.scrlheight);
  if (types.bof()) types.go_top();
  PC_DISP(p, false);
  PC_HIDSP(p);
}

}  // namespace

std::string DTEXT(int top, int left, int bottom, int right, const std::string& text) {
  rt::Procedure proc("DTEXT");
  std::string shown = text;
  if (common::multilib()) {
    rt::Value library = rt::current_area().get("LIBRARY");
    std::string lib = library.is_char() ? library.str : std::string();
    while (!lib.empty() && lib.back() == ' ') lib.pop_back();
    shown = lib + ":  " + text;
  }
  const int width = right - left;
  for (int line = 1; line <= bottom - top; ++line) {
    // Always the full width, so a shorter text blanks what a longer one left here (MEMOLINE
    // gives the empty text past the last line).
    std::string s = rt::MEMOLINE(shown, width, line, 4, true);
    if (width > 0) s.resize(size_t(width), ' ');
    rt::say(top + line - 1, left, s);
  }
  return std::string();
}

void PC_DETAIL(Picker& p) {
  rt::Procedure proc("PC_DETAIL");
  rt::set_colour(p.c_detail);
  rt::Value definition = rt::current_area().get("DEFINITION");
  DTEXT(2, 28, 7, 77, definition.is_char() ? definition.str : std::string());
}

void PC_HIDSP(Picker& p) {
  rt::Procedure proc("PC_HIDSP");
  PC_DETAIL(p);
  colour_of("REVERSE");
  rt::say(p.currow, 2, listed_type());
}

void PC_LODSP(Picker& p) {
  rt::Procedure proc("PC_LODSP");
  colour_of("NORM");
  rt::say(p.currow, 2, listed_type());
}

void PC_DISP(Picker& p, bool back_to_top) {
  rt::Procedure proc("PC_DISP");
  colour_of("NORM");
  rt::box(1, 1, 24, 20, kListBox);
  rt::WorkArea& types = rt::current_area();
  const uint32_t toprec = types.recno();
  int thisrow = p.scrltop;
  while (!types.eof() && thisrow <= p.scrlbot) {
    rt::say(thisrow, 2, listed_type());
    types.skip(1);
    ++thisrow;
  }
  if (back_to_top) {
    types.go_to(toprec);
    p.currow = p.scrltop;
  } else {
    types.skip(-1);
    p.currow = thisrow - 1;
  }
}

void PICKIT(std::string& picked_type, uint32_t& record) {
  rt::Procedure proc("PICKIT");
  Picker p;
  // The first two keys the loop reads: Down then Up, which settle the highlight (and, at the
  // last type, open with the one before it on the top row).
  rt::keyboard(std::string{char(kKeyDown), char(kKeyUp)});
  rt::index_settings().soft_seek = true;

  rt::select("DBTYPES");
  rt::close_indexes();
  rt::set_index({"DBTYPES"});
  rt::WorkArea& types = rt::current_area();
  types.go_top();
  p.firstrec = types.recno();
  types.go_bottom();
  p.lastrec = types.recno();
  types.go_to(record);

  p.c_detail = text_var("NORM");
  draw_empty_picker();
  p.pck = rt::screen_image();
  PC_DISP(p, true);
  PC_HIDSP(p);

  for (;;) {
    p.xkey = rt::inkey(0);
    p.skey = (p.xkey > 0 && p.xkey < 256) ? pc::names::upper(char(p.xkey)) : 0;
    if ((p.skey >= 'A' && p.skey <= 'Z') || (p.skey >= '0' && p.skey <= '9')) {
      letter_jump(p);
      continue;
    }
    if (p.xkey == kKeyEnter || p.xkey == kKeyEsc) break;
    switch (p.xkey) {
      case kKeyUp: line_up(p); break;
      case kKeyDown: line_down(p); break;
      case kKeyPgDn: page_down(p); break;
      case kKeyPgUp: page_up(p); break;
      case kKeyHome:
        types.go_top();
        PC_DISP(p, true);
        PC_HIDSP(p);
        break;
      case kKeyEnd: last_page(p); break;
      default: break;
    }
  }

  rt::restore_screen_image(p.pck);
  colour_of("NORM");
  const rt::Value type = current_type();
  picked_type = type.is_char() ? type.str : std::string();
  record = types.recno();
  rt::index_settings().soft_seek = false;
}

}  // namespace browse
