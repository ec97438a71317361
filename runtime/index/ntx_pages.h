// Where the pages of an index file live: an open DOS file (index_handle.cpp) or, for readers
// that only look and for tests, a byte string in memory. Reads and writes report short
// transfers as failures. Making pages durable is the DOS file's commit, not the page store's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rt::ntx {

class PageIo {
 public:
  virtual ~PageIo() = default;
  virtual uint64_t size() const = 0;
  // False when fewer than n bytes could be read (past the end of the file, a read error).
  virtual bool read(uint64_t offset, uint8_t* buf, size_t n) = 0;
  // False when fewer than n bytes could be written (a full disk, a read-only store).
  virtual bool write(uint64_t offset, const uint8_t* buf, size_t n) = 0;
  // The n bytes at offset as they are now, without a copy, when the store can show them (a
  // mapped file); nullptr otherwise, and the caller reads. Valid only until the next call.
  virtual const uint8_t* view(uint64_t /*offset*/, size_t /*n*/) { return nullptr; }
  // True when reads and writes touch this store and nothing else (no state of the DOS that
  // other files share), so that separate stores may be read and written at the same time.
  virtual bool stands_alone() const { return true; }
};

// Bytes in memory (tests and the fuzz targets). Writes grow the string.
class MemoryPageIo : public PageIo {
 public:
  explicit MemoryPageIo(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t offset, uint8_t* buf, size_t n) override;
  bool write(uint64_t offset, const uint8_t* buf, size_t n) override;
  const std::string& bytes() const { return bytes_; }
  // Writes beyond this size fail, as on a full disk (0: no limit).
  void set_limit(uint64_t limit) { limit_ = limit; }

 private:
  std::string bytes_;
  uint64_t limit_ = 0;
};

}  // namespace rt::ntx
