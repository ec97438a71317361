// A ZIP archive read with libzip, inside the process: the entries as the central directory
// lists them and the bytes of one entry at a time. Nothing is run and no name is interpreted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct zip;

namespace unzip {

struct Entry {
  std::string name;      // the bytes the archive holds, unconverted
  uint64_t size = 0;     // uncompressed size as the archive declares it
  bool folder = false;   // a directory entry (name ends with "/")
  bool link = false;     // a symbolic link (made on Unix with the link's mode)
  bool encrypted = false;
  // Date and time the archive holds (local time, as DOS keeps them); year 0 when unknown.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class ArchiveReader {
 public:
  ArchiveReader() = default;
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Opens the host file and reads its central directory. False when it is no readable ZIP
  // archive.
  bool open(const std::string& host_path);
  const std::vector<Entry>& entries() const { return entries_; }

  enum class Read { kOk, kStopped, kLonger, kDamaged };
  // Inflates entry `index`, handing its bytes to `sink` piece by piece; `sink` returns false
  // to stop (kStopped). Bytes beyond the declared size are never handed on (kLonger); a piece
  // that cannot be inflated or a check sum that does not match gives kDamaged.
  Read read(size_t index, const std::function<bool(const char*, size_t)>& sink);

 private:
  zip* archive_ = nullptr;
  std::vector<Entry> entries_;
};

}  // namespace unzip
