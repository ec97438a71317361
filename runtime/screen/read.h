// Input fields and the READ cycle.
//
// get_field shows a variable's value in the enhanced colour and adds the field to the pending
// fields; read_fields edits them in order and then drops them. Keys in a field:
//   characters           put at the cursor (over the old one, or inserted in insert mode) and
//                        move right; where the picture holds "!", letters become capitals.
//                        Typing into the last position leaves the field forward (confirm
//                        off) or keeps the cursor there (confirm on); the bell beeps if on
//   Left, Ctrl-S / Right, Ctrl-D        cursor left / right
//   Home / End           first position / after the last non-blank
//   Ctrl-Left, Ctrl-A / Ctrl-Right, Ctrl-F   word left / word right (words are runs of non-blanks)
//   Backspace / Del, Ctrl-G / Ctrl-T / Ctrl-Y   delete left / delete here / delete the word
//                        and the blanks to its right / blank to the end
//   Ins, Ctrl-V          insert mode on or off (shown by a block cursor)
//   Ctrl-U               the field's value back, editing starts again
//   Enter                leave forward (after the last field: the READ ends)
//   Down, Ctrl-X, Ctrl-J / Up, Ctrl-E   next / previous field (nothing on the last / first)
//   Ctrl-Home / Ctrl-End first / last field
//   PgUp, PgDn, Ctrl-R, Ctrl-C, Ctrl-W   end the READ
//   Esc                  end the READ at once (ignored with the escape setting off)
// Whenever a field is left or the READ ends, a changed edit buffer is stored into the variable
// first (as a value of the variable's kind). Except on Esc and Ctrl-U the field is then
// tested: a date must be a valid date, and the validity expression, with the new value, must
// give .T. (any other value counts as false). A field that fails keeps the user in it (bell
// if on; with the scoreboard on, a message on row 0). A numeric field is cleared by the first
// character typed at its first position. A date field takes only digits and blanks: its
// slashes stay in place and the cursor steps over them; its two-digit year means the year
// ending in those digits from 80 years before this year to 19 years after it. After the READ
// the cursor is at row 23, column 0.
#pragma once

#include <cstddef>
#include <source_location>
#include <string_view>

namespace rt {

// Registers an input field editing the variable `variable`. The picture "!" (one per position)
// makes letters capitals and sets the field's width; "@!" makes every letter a capital. The
// validity expression is prepared now and evaluated whenever the field is left.
void get_field(int row, int col, std::string_view variable, std::string_view picture = "",
               std::string_view valid = "", std::source_location loc = std::source_location::current());
// READ: runs the input cycle over the pending fields, then drops them. LASTKEY() gives the key
// that ended it (27 after Esc).
void read_fields(std::source_location loc = std::source_location::current());
// Drops the pending fields without reading them (they stay on the screen).
void clear_fields(std::source_location loc = std::source_location::current());
size_t pending_field_count();

// Editing switches: scoreboard on at start, bell off, confirm off, escape on.
void set_scoreboard(bool on);
void set_bell(bool on);
void set_confirm(bool on);
void set_escape(bool on);

}  // namespace rt
