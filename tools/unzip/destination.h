// Where the unzip adapter writes: the current DOS directory. On a drive that is a host folder
// the files are made there directly, the folder listed once, so that unpacking thousands of
// entries costs what it costs Info-ZIP; on a diskette drive they go through DOS. Either way a
// name is a DOS name without a folder, so nothing can land outside the directory, and a name
// that exists in another letter case replaces that file, as DOS does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos/dos.h"

namespace unzip {

class Destination {
 public:
  virtual ~Destination() = default;
  // A file of this DOS name is there (in any letter case).
  virtual bool exists(const std::string& name) = 0;
  // Makes the file (emptying one that is there) and keeps it open for writing.
  virtual bool create(const std::string& name) = 0;
  // Appends to the open file; false when not everything was written (a full disk).
  virtual bool write(const char* bytes, size_t count) = 0;
  // Closes the open file, dated `stamp` (date 0: left as made); `keep` false removes it again.
  virtual void close(const pc::DosDateTime& stamp, bool keep) = 0;
};

// The current directory of the current drive.
std::unique_ptr<Destination> current_directory();

}  // namespace unzip
