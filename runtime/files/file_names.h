// File name rules of every operation that opens, creates, tests or deletes a file, and the
// program-wide settings the table layer reads.
//
//   1. A name longer than 63 characters is cut to 63.
//   2. A name without an extension gets the operation's default one (".DBF" tables, ".NTX"
//      indexes, ".TXT" text copies, ".MEM" variable files); FILE(), erase and copy add none.
//   3. A name with no drive and no directory gets the default directory in front.
//   4. Opening an existing file that is not there (DOS errors 2 and 3), when the name had no drive
//      or directory, tries each directory of the search path in turn; files being created are
//      never searched for.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "runtime/files/dos_file.h"

namespace rt {

struct TableSettings {
  bool exclusive = true;      // tables and indexes opened for exclusive use
  bool skip_deleted = false;  // records marked deleted are passed over like filtered ones
  std::string default_dir;    // put in front of names without drive or directory
  std::string search_path;    // directories separated by ";" or ","
};
TableSettings& table_settings();

constexpr size_t kMaxFileName = 63;

// True when the last component of the name holds a ".".
bool has_extension(const std::string& name);
// True when the name holds a drive ("X:") or a directory separator.
bool has_drive_or_dir(const std::string& name);
// Rules 1 to 3; `default_ext` like ".DBF", or "" for none.
std::string apply_name_rules(const std::string& name, const char* default_ext);
// The directories of the search path.
std::vector<std::string> search_dirs();
// `dir` and `name` joined with a backslash when needed.
std::string join_dir(const std::string& dir, const std::string& name);
// The name with its extension replaced (".DBT" for the memo file of a table).
std::string replace_extension(const std::string& name, const char* ext);

// Opens an existing file by rules 1 to 4. `tried` gets the name as first tried (what an open
// error shows); `opened` the name of the file actually opened. Returns the DOS error code.
int open_by_rules(const std::string& name, const char* default_ext, pc::OpenMode mode, DosFile& file,
                  std::string& tried, std::string& opened);

}  // namespace rt
