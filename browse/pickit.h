// PICKIT: the type picker. Lists the product types of the type table (DBTYPES, in the order of
// DBTYPES.NTX) in a scrolling box on the left, shows the highlighted type's description on the
// right, and lets the user move the highlight with the cursor keys, jump with a letter or digit,
// and end with Enter (pick) or Esc (give up). Five small procedures draw the list; they share
// the picker's state.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/expr/value.h"

namespace browse {

// The picker's variables, shared with the procedures that draw the list.
struct Picker {
  int scrltop = 2;       // first screen row of the list
  int scrlbot = 23;      // last screen row of the list
  int scrlheight = 22;   // rows in the list
  int currow = 2;        // screen row of the highlighted type
  uint32_t firstrec = 0; // first and last type in index order, found once on opening
  uint32_t lastrec = 0;
  uint32_t saverec = 0;  // position before a letter search
  int xkey = 0;          // last key read
  char skey = 0;         // its character in upper case
  std::string c_detail;  // colour setting of the description panel
  rt::Value pck;         // the picker's empty screen, put back on closing
};

// Opens the picker at type record `record` and returns when the user presses Enter or Esc.
// On return `picked_type` holds TYPE of the type highlighted last and `record` its record
// number, whichever key ended it; LASTKEY() tells the two apart (27 for Esc). The type table
// is left selected.
void PICKIT(std::string& picked_type, uint32_t& record);

// Redraws the list box and fills it from the current type downward. With `back_to_top` the
// position returns to the type on the top row, which is highlighted next; otherwise it stays on
// the last type listed.
void PC_DISP(Picker& p, bool back_to_top);
// Shows the current type's description, then the type on row `currow` in REVERSE.
void PC_HIDSP(Picker& p);
// The current type on row `currow` in NORM.
void PC_LODSP(Picker& p);
// The current type's DEFINITION in the description panel.
void PC_DETAIL(Picker& p);
// Writes lines 1 to bottom - top of the text, word-wrapped to right - left columns and filled
// with blanks to that width, on rows top to bottom - 1 from column left; returns "".
std::string DTEXT(int top, int left, int bottom, int right, const std::string& text);

}  // namespace browse
