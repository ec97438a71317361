// A file of the small PC's DOS opened by handle, read and written at given positions.
// Files on host folders are read and written with pread/pwrite on the host descriptor (no
// seek per call); files the DOS keeps elsewhere (diskette images, devices) go through the DOS
// seek, read and write calls. Failures come back as DOS error codes, never as exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/dos.h"

namespace rt {

class DosFile {
 public:
  DosFile() = default;
  ~DosFile() { close(); }
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& o) noexcept { *this = std::move(o); }
  DosFile& operator=(DosFile&& o) noexcept;

  // Opens an existing file / creates (truncates) a file; returns the DOS error code.
  int open(const std::string& dos_path, pc::OpenMode mode);
  int create(const std::string& dos_path);
  int close();
  bool is_open() const { return handle_ >= 0; }
  // A file on a host folder: read_at and write_at go straight to its host descriptor and touch
  // no state of the DOS, so that two such files may be used at the same time.
  bool on_host_file() const { return fd_ >= 0; }
  // Claims the open file for exclusive use by this program (a lock on the host file, held
  // until the file is closed); "sharing violation" (32) when another program holds it.
  int claim_exclusive();
  int handle() const { return handle_; }

  // Reads up to `count` bytes at `offset`; `done` gets the bytes read (short at the end).
  int read_at(uint64_t offset, void* buffer, size_t count, size_t& done);
  // Writes `count` bytes at `offset`; `done` gets the bytes written (short when the disk is full).
  int write_at(uint64_t offset, const void* buffer, size_t count, size_t& done);
  // Cuts the file at `length`.
  int truncate(uint64_t length);
  // Makes what was written durable (DOS commit file).
  int commit();
  // Size in bytes (0 when unknown).
  uint64_t size();

  // The bytes offset .. offset+count-1 as they are in the file now, read through a read-only
  // mapping of a host file; nullptr when the file has no host descriptor or is shorter. Lets
  // random reads (walking a table in index order) cost a memory access instead of a system
  // call. The pointer stays valid until the next call or until the file is closed; writes
  // through write_at show in it at once (the mapping shares the host's file cache).
  const uint8_t* view(uint64_t offset, size_t count);

 private:
  void unmap();

  int handle_ = -1;
  int fd_ = -1;  // host descriptor behind the handle, -1 when the DOS has none
  uint8_t* map_ = nullptr;
  size_t map_length_ = 0;
};

}  // namespace rt
