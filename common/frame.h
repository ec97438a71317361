// The look every full screen shares: a double-line frame around the 80 x 25 screen, a title
// panel at the top whose bottom edge joins the frame, and headings centred on column 40.
#pragma once

#include <string>

namespace common {

// The double-line frame on rows 0 to 24, columns 0 to 79, in the colour in force; the inside
// is left as it is.
void full_frame();

// TITLEBOX: the title panel box from row 0 to row n + 1 across the screen, in the colour in
// force. Its bottom corners are T-pieces, so over the full frame its bottom edge becomes a
// divider joined to the frame's sides. Rows 1 to n inside it hold the heading lines.
void TITLEBOX(int n);

// Start column of a text centred on column 40: 40 minus half its length, fraction dropped
// (a 45-character text starts at column 17).
int centred_column(int length);
// Start column of a text shown as " text " on the frame's top edge: 39 minus half the
// length of the text without the blanks, fraction dropped (16 for 45 characters).
int framed_column(int length);

// Writes the text centred on column 40 of the row, in the colour in force.
void centred_heading(int row, const std::string& text);
// Writes one blank, the text and one blank centred on the row (the frame's top edge).
void framed_heading(int row, const std::string& text);

// CENTER: the text centred on the row in the colour in force; returns 0.
int CENTER(int row, const std::string& text);

}  // namespace common
