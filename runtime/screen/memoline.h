// Memo lines: a memo text broken into screen lines of a given width, the way the record
// viewer shows descriptions and the memo window scrolls through them.
//
// Line breaking rules:
//  - a CR ends a line; an LF directly after it belongs to it;
//  - the soft line break (byte 8Dh followed by LF) counts as one blank;
//  - a tab advances to the next multiple of the tab size and is shown as blanks;
//  - with word wrap on, a line that would pass the width ends at its last blank or tab, which
//    is dropped; a line without one is cut at the width (long words are broken);
//  - with word wrap off, a line that would pass the width is cut at the width.
// A text that ends with a line break has no empty line after it; the empty text has no lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt {

struct MemoLayout {
  int width = 79;
  int tab_size = 4;
  bool wrap = true;
};

// Width from 5 to 254 (else the layout is unusable); a tab size below 3 becomes 2, and one
// not below the width becomes the width minus 1. False when the width is out of range.
bool normalise_memo_layout(MemoLayout& layout);

// The lines of the text, tabs expanded, not padded; at most `max_lines` of them (the first
// ones) when it is not negative. Empty for an unusable layout.
std::vector<std::string> memo_lines(std::string_view text, MemoLayout layout, int max_lines = -1);

// Line `line` (from 1) padded with blanks to the width; the empty text for a line
// beyond the last one, for a line number below 1 and for a width outside 5 to 254.
std::string MEMOLINE(std::string_view text, int width, int line, int tab_size = 4, bool wrap = true);

}  // namespace rt
