// The library file name of a catalogue entry, checked before it is put into a command line.
// The catalogue comes from outside: its CATNAME must be a plain DOS base name, so that nothing
// in it (a redirection, a pipe, a blank that starts another operand, an "&" reference, a path)
// can change what a command does.
#pragma once

#include <string>

namespace diskettes {

// The right-trimmed CATNAME of the current entry of the selected table.
std::string current_catname();

// True when `base` (already right-trimmed) is empty or a DOS base name: 1 to 8 of the
// letters, digits and the characters _ - ! # $ ' ( ) @ ^ { } ~. An empty name is let through:
// it makes an archive name of only an extension, which no command can misread and no copy finds.
bool is_plain_dos_name(const std::string& base);

// Tells the operator that the entry's library file name was refused (bell, message naming the
// entry on a new line, then a key), for the entry the selected table stands on.
void refuse_catname(const std::string& catname);

}  // namespace diskettes
