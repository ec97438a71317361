// DISPFILE: the text file viewer the program uses for the diskette listing, the README and
// the files of an unpacked archive. The caller saves the screen before and restores it after,
// and writes its own one-line key help on row 24.
#pragma once

#include <cstdint>
#include <string>

namespace viewer {

// Shows the text file `file` (a DOS path, opened read-only) in the window top..bottom,
// left..right until Enter, Esc, a character of `exit_keys` or an extended key it does not
// know. Returns the key that ended it as a one-byte text ("" for an unknown extended key).
// When the file cannot be opened it returns "" at once and leaves the screen untouched.
std::string DISPFILE(const std::string& file, int top, int left, int bottom, int right, int start_line,
                     uint8_t text_attr, uint8_t bar_attr, const std::string& exit_keys, bool no_bar,
                     int column_step = 1, int line_limit = 255);

// The program's standard call: the window on rows 0 to 23 and columns 0 to 79, the bar from
// the first line, white on blue with a bright white bar, Esc as exit key, column step 5 and
// lines up to 90 characters.
std::string show_text_file(const std::string& file);

}  // namespace viewer
