// SAVE TO and RESTORE FROM: the program's variables written to and read from .MEM files
// (layout in mem_file.h).
#pragma once

#include <source_location>
#include <string>

namespace rt {

// SAVE TO file ALL LIKE skeleton (like = true) / ALL EXCEPT skeleton (like = false): writes
// every visible variable holding a character, number, date or logical value whose name matches
// (or, with except, does not match) the skeleton. The file (default ".MEM") is written whole or
// not at all: the previous file stays intact when the new one cannot be written completely.
// A file that cannot be created raises "open error" with MODEL "SAVE".
void save_variables(const std::string& file_name, const std::string& skeleton, bool like = true,
                    std::source_location loc = std::source_location::current());

// RESTORE FROM file: assigns every variable stored in the file (default ".MEM"), creating the
// ones that do not exist yet; variables not in the file keep their values. A file that cannot
// be opened raises "open error" with MODEL "RESTORE".
void restore_variables(const std::string& file_name, std::source_location loc = std::source_location::current());

}  // namespace rt
