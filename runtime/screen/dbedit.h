// DBEDIT: the table browser. Shows the records of the current work area as a table, one
// record per row, and lets the user move a highlighted cell over it until Enter or Esc.
#pragma once

#include <source_location>
#include <string>

#include "runtime/expr/value.h"

namespace rt {

// Window rows top to bottom, columns left to right (cut back onto the screen).
//
// `columns`: an array of expression texts, one per column (nil: every field of the table);
// `headings`: an array of heading texts (nil, or a missing element: the expression text).
// The window shows the headings on its top row, then a double line (CDh) with a joint (D1h)
// under each column border, then the records, starting at the current one, in the order of
// the controlling index and under the filter. Columns are separated by blank, B3h, blank;
// each shows its expression's display form for the row's record ("  <Memo>  " for a memo
// field) and is as wide as the wider of its heading and its value. The current cell is in
// the enhanced colour, the rest in the standard colour.
//
// Keys: Up and Down move one record, PgUp and PgDn one window, Ctrl-PgUp and Ctrl-PgDn to the
// first and last record, Ctrl-Home to the window's top row; Left and Right move one column,
// Home and End to the first and last column, Ctrl-Left and Ctrl-Right pan the columns. Enter
// and Esc end the browse; other keys are ignored. The work area stays on the highlighted
// record and LASTKEY() tells which key ended it.
//
// The program passes no user function and no pictures; a user function name or pictures
// given here are not used. Returns true.
bool DBEDIT(int top, int left, int bottom, int right, const Value& columns, const std::string& user_function = "",
            const Value& pictures = Value(), const Value& headings = Value(),
            std::source_location loc = std::source_location::current());

// Makes DBEDIT callable from expressions held as text.
void register_dbedit_function();

}  // namespace rt
