/*
 * Reads and writes of the in-memory page store: reads fail past the end of the string, and writes
 * grow it.
 */
#include "runtime/index/ntx_pages.h"

#include <cstring>

namespace rt::ntx {

bool MemoryPageIo::read(uint64_t offset, uint8_t* buf, size_t n) {
  // Comparing n with the room left avoids computing offset + n, which could wrap around.
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  std::memcpy(buf, bytes_.data() + offset, n);
  return true;
}

bool MemoryPageIo::write(uint64_t offset, const uint8_t* buf, size_t n) {
  if (limit_ != 0 && offset + n > limit_) return false;
  // A write past the end first zero-fills any gap before the new bytes.
  if (offset + n > bytes_.size()) bytes_.resize(offset + n, '\0');
  std::memcpy(bytes_.data() + offset, buf, n);
  return true;
}

}  // namespace rt::ntx
