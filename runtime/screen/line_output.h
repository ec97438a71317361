// Line output: the stream of text the program writes with its line-output commands, shown on
// the screen at the cursor (scrolling at the bottom) while console output is on, and copied
// into the alternate file while alternate output is on and an alternate file is open.
//
// Alternate file format: exactly the bytes line output wrote while alternate output was on
// (each line begins with CR LF, values are separated by one blank), followed by one byte 1Ah
// written when the file is closed. So an empty line, a line "n" and another empty line give
// 0D 0A 0D 0A 6E 0D 0A 1A; a file that received nothing holds the single byte 1Ah.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/expr/value.h"

namespace rt {

// Starts a new line (CR LF), then writes the values' display forms separated by one blank.
void line_output(const std::vector<Value>& values = {},
                 std::source_location loc = std::source_location::current());
// The same for one text value: a new line, then the text (reports write a line at a time,
// and this builds no list of values for it).
void line_output_text(std::string_view text, std::source_location loc = std::source_location::current());
// Writes the values at the current output position, separated by one blank.
void line_output_same_line(const std::vector<Value>& values,
                           std::source_location loc = std::source_location::current());

// Console output on (start) or off; alternate output off (start) or on.
void set_console(bool on, std::source_location loc = std::source_location::current());
void set_alternate(bool on, std::source_location loc = std::source_location::current());
bool console_on();
bool alternate_on();

// Sets the alternate file: an open one is closed first (with its 1Ah); a name creates the file
// (replacing an existing one; ".TXT" is added to a name without extension); the empty text
// only closes. A file that cannot be created raises "open error" with the model "SET".
void set_alternate_file(std::string_view name, std::source_location loc = std::source_location::current());
bool alternate_file_open();
// Closes the alternate file, if one is open, with its closing byte 1Ah.
void close_alternate_file();
// Writes out what line output has gathered for the alternate file. Done when alternate output
// is switched off, when the file closes, and before any other file operation of the run-time
// (a name looked up, a file opened, created, copied or erased, a command run), so that nothing
// else ever sees the file short.
void flush_alternate_file();

// A file name with `extension` (".TXT") added when its last component has none; leading and
// trailing blanks are dropped.
std::string with_default_extension(std::string_view name, std::string_view extension);

}  // namespace rt
