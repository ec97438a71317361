/*
 * Implements DosFile on the platform DOS. open and create get a DOS handle and, when the DOS has
 * one, the host descriptor behind it. Reads, writes, truncation and size then use host calls on
 * that descriptor, or else a DOS seek followed by a DOS read or write. view builds a whole-file
 * read-only mapping on demand, and unmap drops it before closing and truncating. Every failure
 * comes back as a DOS error code.
 */
#include "runtime/files/dos_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pc.h"

namespace rt {

namespace {
pc::Dos& dos() { return pc::the().dos(); }

// Disk-full errors map to kOk, so write_at reports a full disk only through a short `done`: asked
// for 100 bytes and stopped after 60, it returns kOk with done 60.
int errno_to_dos(int e) {
  switch (e) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return pc::err::kOk;  // a full disk is a short write, not an error
    case EACCES:
    case EPERM:
    case EROFS: return pc::err::kAccessDenied;
    case EBADF: return pc::err::kInvalidHandle;
    default: return pc::err::kWriteFault;
  }
}
}  // namespace

DosFile& DosFile::operator=(DosFile&& o) noexcept {
  if (this != &o) {
    // This object's own handle and mapping are released first, and the source is left closed so
    // that its destructor releases nothing.
    close();
    handle_ = o.handle_;
    fd_ = o.fd_;
    map_ = o.map_;
    map_length_ = o.map_length_;
    o.handle_ = -1;
    o.fd_ = -1;
    o.map_ = nullptr;
    o.map_length_ = 0;
  }
  return *this;
}

int DosFile::open(const std::string& path, pc::OpenMode mode) {
  close();
  int h = -1;
  const int rc = dos().open(path, mode, h);
  if (rc != pc::err::kOk) return rc;
  handle_ = h;
  fd_ = dos().host_fd(h);
  return pc::err::kOk;
}

int DosFile::create(const std::string& path) {
  close();
  int h = -1;
  const int rc = dos().create(path, 0, h);
  if (rc != pc::err::kOk) return rc;
  handle_ = h;
  fd_ = dos().host_fd(h);
  return pc::err::kOk;
}

int DosFile::claim_exclusive() {
  if (handle_ < 0) return pc::err::kInvalidHandle;
  return dos().claim(handle_, pc::Dos::Claim::kExclusive);
}

void DosFile::unmap() {
  if (map_) ::munmap(map_, map_length_);
  map_ = nullptr;
  map_length_ = 0;
}

const uint8_t* DosFile::view(uint64_t offset, size_t count) {
  if (fd_ < 0) return nullptr;
  const uint64_t end = offset + count;
  // The mapping always starts at offset 0, so a request ending within map_length_ reuses it. With
  // 4096 bytes mapped, offset 4000 count 96 reuses it, but count 97 maps again.
  if (end > map_length_) {
    // Map the file as it is now; a file that grew since is mapped again, whole.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || uint64_t(st.st_size) < end) return nullptr;
    // If fstat fails or the file is too short, the return comes before this point and the earlier
    // mapping stays in place.
    unmap();
    void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    map_ = static_cast<uint8_t*>(p);
    map_length_ = size_t(st.st_size);
  }
  return map_ + offset;
}

int DosFile::close() {
  unmap();
  if (handle_ < 0) return pc::err::kOk;
  // Once the platform is no longer booted, the handle is dropped without a DOS call.
  const int rc = pc::booted() ? dos().close(handle_) : pc::err::kOk;
  handle_ = -1;
  fd_ = -1;
  return rc;
}

int DosFile::read_at(uint64_t offset, void* buffer, size_t count, size_t& done) {
  done = 0;
  if (handle_ < 0) return pc::err::kInvalidHandle;
  if (fd_ >= 0) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < count) {
      const ssize_t n = ::pread(fd_, p + done, count - done, off_t(offset + done));
      // A read interrupted by a signal is retried; a zero return means end of file, which leaves
      // `done` short with kOk.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return pc::err::kReadFault;
      if (n == 0) break;
      done += size_t(n);
    }
    return pc::err::kOk;
  }
  int64_t pos = 0;
  int rc = dos().seek(handle_, int64_t(offset), pc::Seek::kSet, pos);
  if (rc != pc::err::kOk) return rc;
  return dos().read(handle_, buffer, count, done);
}

int DosFile::write_at(uint64_t offset, const void* buffer, size_t count, size_t& done) {
  done = 0;
  if (handle_ < 0) return pc::err::kInvalidHandle;
  if (count == 0) return pc::err::kOk;
  if (fd_ >= 0) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (done < count) {
      const ssize_t n = ::pwrite(fd_, p + done, count - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno_to_dos(errno);
      // A zero-byte write ends the loop and is reported as kOk with `done` short.
      if (n == 0) break;
      done += size_t(n);
    }
    return pc::err::kOk;
  }
  int64_t pos = 0;
  int rc = dos().seek(handle_, int64_t(offset), pc::Seek::kSet, pos);
  if (rc != pc::err::kOk) return rc;
  return dos().write(handle_, buffer, count, done);
}

int DosFile::truncate(uint64_t length) {
  unmap();  // a mapping beyond the new end would fault when read
  if (handle_ < 0) return pc::err::kInvalidHandle;
  if (fd_ >= 0) return ::ftruncate(fd_, off_t(length)) == 0 ? pc::err::kOk : errno_to_dos(errno);
  int64_t pos = 0;
  int rc = dos().seek(handle_, int64_t(length), pc::Seek::kSet, pos);
  if (rc != pc::err::kOk) return rc;
  size_t done = 0;
  // In DOS, a write of zero bytes sets the end of the file at the current position, which the seek
  // above placed at `length`.
  return dos().write(handle_, "", 0, done);
}

int DosFile::commit() { return handle_ < 0 ? pc::err::kInvalidHandle : dos().commit(handle_); }

uint64_t DosFile::size() {
  if (handle_ < 0) return 0;
  if (fd_ >= 0) {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? uint64_t(st.st_size) : 0;
  }
  int64_t pos = 0;
  // This seek moves the DOS file pointer to the end, but read_at and write_at seek before each
  // use.
  if (dos().seek(handle_, 0, pc::Seek::kEnd, pos) != pc::err::kOk) return 0;
  return pos < 0 ? 0 : uint64_t(pos);
}

}  // namespace rt
