// Plain file operations of the program: FILE(), erase, copy (also to the printer), running a
// DOS command line, and creating a new table from a field list.
#pragma once

#include <string>
#include <vector>

#include "runtime/tables/dbf_format.h"

namespace rt {

// FILE(): true when at least one ordinary file (not a directory, hidden or system file)
// matches the name, wildcards allowed; the default directory and the search path apply.
// Never fails.
bool file_exists(const std::string& name);

// ERASE: deletes the file (no default extension). A file that does not exist is passed over;
// any other failure raises "open error" with the empty MODEL.
void erase_file(const std::string& name);

// COPY FILE: copies byte for byte in chunks of 8192 bytes; the target may be a device such as
// "PRN". A source that cannot be opened or a target that cannot be created raises "open error"
// (empty MODEL); the writes are not checked, as a full disk or an off-line printer passes
// unreported.
void copy_file(const std::string& source, const std::string& target);

// RUN: the command text (cut to 121 characters) run through the command processor named by
// COMSPEC with the tail "/c <text>"; afterwards the cursor goes to row 23, column 0. When the
// command processor cannot be started: "RUN error" (MISC_ERROR).
void run_command(const std::string& command);

// CREATE: a new empty table (dBASE III PLUS layout, with its .DBT when a field is a memo) from
// a field list; an existing file is replaced. A field list that cannot make a table raises
// "type mismatch" (MISC_ERROR, MODEL "CREATE"); a file that cannot be created "open error".
// The table is not left open: USE it.
void create_table(const std::string& name, const std::vector<dbf::FieldSpec>& fields);

}  // namespace rt
