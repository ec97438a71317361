// ECNPARSE: writes one product description into the listing by type, wrapped at word
// boundaries under the description column.
#pragma once

#include <string>

namespace reports {

// Layout of the listing that the wrapper fills: a line is 78 columns; the description starts
// in column 32 of the entry line, after the entry's 31-character prefix; continuation lines
// are indented by 14 blanks.
inline constexpr int kListingWidth = 78;
inline constexpr int kDescriptionStart = 32;
inline constexpr int kContinuationIndent = 14;
// At most this many lines per description (the entry line and five continuation lines).
inline constexpr int kMaxDescriptionLines = 6;

// Writes `string` through line output: the first piece on the current line (the entry line,
// whose prefix is already written), the rest as continuation lines (CR LF, 14 blanks, text).
// Lines break after a blank, comma, semicolon, colon, slash or hyphen, which stays at the end
// of the line. A first line holds up to 45 characters, a continuation line up to 63 (64 when
// it ends the description). A stretch with no break character that does not fit stops the
// description there; text beyond six lines is not written. Line breaks inside the text are
// written as they stand. `string` ends as the part not written.
void ECNPARSE(std::string& string);

}  // namespace reports
