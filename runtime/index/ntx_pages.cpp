#include "runtime/index/ntx_pages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rt::ntx {

FdPageIo::FdPageIo(int fd, bool owns) : fd_(fd), owns_(owns) {}

FdPageIo::~FdPageIo() {
  if (owns_ && fd_ >= 0) ::close(fd_);
}

uint64_t FdPageIo::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return 0;
  return uint64_t(st.st_size);
}

bool FdPageIo::read(uint64_t offset, uint8_t* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_, buf + done, n - done, off_t(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

bool FdPageIo::write(uint64_t offset, const uint8_t* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd_, buf + done, n - done, off_t(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

bool FdPageIo::sync() { return ::fsync(fd_) == 0; }

bool MemoryPageIo::read(uint64_t offset, uint8_t* buf, size_t n) {
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  std::memcpy(buf, bytes_.data() + offset, n);
  return true;
}

bool MemoryPageIo::write(uint64_t offset, const uint8_t* buf, size_t n) {
  if (limit_ != 0 && offset + n > limit_) return false;
  if (offset + n > bytes_.size()) bytes_.resize(offset + n, '\0');
  std::memcpy(bytes_.data() + offset, buf, n);
  return true;
}

}  // namespace rt::ntx
