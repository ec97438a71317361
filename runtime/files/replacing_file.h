// Writing a file whole or not at all: the new contents go to a temporary file beside the
// target (same directory, so the same disk), are flushed to the disk, and only then take the
// target's name. Until that moment the old file stays as it was; a full disk, a failed write or
// the program being killed leaves the old file, never a half-written one.
//
// Used for index files rebuilt in place and for memory-variable files.
#pragma once

#include <string>

#include "runtime/files/dos_file.h"

namespace rt {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file beside `dos_path` (named from `prefix`, at most 4 characters).
  // Returns the DOS error code (0 when created); a target that is read-only or a directory is
  // refused with "access denied", as DOS refuses to create over it.
  int create(const std::string& dos_path, const char* prefix);
  DosFile& file() { return file_; }
  // Flushes the temporary file to the disk and puts it in the target's place. False when that
  // failed; the target is then untouched and the temporary file gone.
  bool commit();
  // Drops the temporary file.
  void abandon();

 private:
  DosFile file_;
  std::string target_;
  std::string temp_;
};

// Removes temporary files that a writer killed before its commit left behind in the current
// directory ("PREFnnnn.TMP" for the prefix given). A temporary file that is still being
// written (by another copy of the program) is claimed by its writer and is left alone.
void remove_abandoned_temporaries(const char* prefix);

}  // namespace rt
