// The text screen of the program: 25 rows (0-24) by 80 columns (0-79) of character and
// attribute cells in the small PC's video memory. Every operation notes the caller's source
// line, which error messages show.
//
// Rectangles (clear region, frame, box): a top row outside 0-24 becomes 0, a left column
// outside 0-79 becomes 0, a bottom row outside 0-24 becomes 24 and a right column outside
// 0-79 becomes 79 (a negative coordinate counts as beyond the edge, as the PC's unsigned
// coordinates did). A rectangle whose top lies below its bottom, or whose left lies right
// of its right, draws nothing. Frames and boxes are drawn in the standard colour.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "runtime/expr/value.h"

namespace rt {

using Loc = std::source_location;

// Clears the whole screen in the standard colour, cursor to 0,0, pending input fields dropped.
// Also looks for the break key.
void clear_screen(Loc loc = Loc::current());
// Blanks from the position to the end of that row.
void erase_to_end_of_line(int row, int col, Loc loc = Loc::current());
// Blanks from the position to the end of that row and every row below it.
void clear_to_end_of_screen(int row, int col, Loc loc = Loc::current());
void clear_region(int top, int left, int bottom, int right, Loc loc = Loc::current());

enum class FrameStyle { kSingle, kDouble };
void frame(int top, int left, int bottom, int right, FrameStyle style, Loc loc = Loc::current());
// Frame from the first eight characters of `box_text` (top-left, top, top-right, right,
// bottom-right, bottom, bottom-left, left); a ninth character fills the inside.
void box(int top, int left, int bottom, int right, std::string_view box_text, Loc loc = Loc::current());
// The same with coordinates and box text as values: raises "type mismatch" for a coordinate
// that is not a number or a box text that is not character.
void box(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& box_text,
         Loc loc = Loc::current());
void frame(const Value& top, const Value& left, const Value& bottom, const Value& right, FrameStyle style,
           Loc loc = Loc::current());

// Writes the value's display form at row, col in the standard colour; text that passes the end
// of the row goes on at column 0 of the next row, after row 24 at row 0. The cursor ends after
// the last character. A picture of "!" characters makes letters at those positions capitals.
void say(int row, int col, const Value& value, std::string_view picture = "", Loc loc = Loc::current());
void say(int row, int col, std::string_view text, Loc loc = Loc::current());
// The same with coordinates as values ("type mismatch" when one is not a number).
void say(const Value& row, const Value& col, const Value& value, std::string_view picture = "",
         Loc loc = Loc::current());
// Writes at row, col in a given attribute (the input fields' enhanced colour).
void write_at(int row, int col, std::string_view text, uint8_t attribute);

// Cursor position (ROW(), COL()) and moving it.
int row();
int col();
void set_position(int row, int col, Loc loc = Loc::current());

// Positioned output goes to the screen (the only output device the program uses).
void device_to_screen(Loc loc = Loc::current());

// SAVE SCREEN / RESTORE SCREEN: one internal copy of the screen and the cursor.
void save_screen(Loc loc = Loc::current());
void restore_screen(Loc loc = Loc::current());
// SAVE SCREEN TO / RESTORE SCREEN FROM a variable: the 4000-byte image (character and
// attribute of every cell) as a character value; restoring does not move the cursor.
Value screen_image(Loc loc = Loc::current());
void restore_screen_image(const Value& image, Loc loc = Loc::current());

// Puts every setting of the screen, keyboard and input-field services back to its start
// state (colours, switches, saved screen, stuffed keys, pending fields; an open alternate file
// is dropped without its closing byte) and registers the functions ROW, COL, INKEY, LASTKEY,
// ISCOLOR, ISCOLOUR with the expression layer.
void reset_screen();
void register_screen_functions();

}  // namespace rt
