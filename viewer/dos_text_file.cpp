#include "viewer/dos_text_file.h"

#include "platform/dos/dos.h"
#include "platform/pc.h"

namespace viewer {

DosTextFile::DosTextFile(const std::string& path) {
  pc::Dos& dos = pc::the().dos();
  int handle = -1;
  if (dos.open(path, pc::OpenMode::kRead, handle) != pc::err::kOk) return;
  handle_ = handle;
  // A device (CON, PRN, NUL) has no length to find: it shows as an empty file and is never read.
  int64_t end = 0;
  if (dos.host_fd(handle_) >= 0 && dos.seek(handle_, 0, pc::Seek::kEnd, end) == pc::err::kOk && end > 0)
    length_ = end;
}

DosTextFile::~DosTextFile() {
  if (handle_ >= 0) pc::the().dos().close(handle_);
}

size_t DosTextFile::read_at(int64_t offset, uint8_t* buffer, size_t count) {
  if (handle_ < 0 || offset < 0) return 0;
  pc::Dos& dos = pc::the().dos();
  int64_t position = 0;
  if (dos.seek(handle_, offset, pc::Seek::kSet, position) != pc::err::kOk || position != offset) return 0;
  size_t done = 0;
  if (dos.read(handle_, buffer, count, done) != pc::err::kOk) return 0;
  return done;
}

}  // namespace viewer
