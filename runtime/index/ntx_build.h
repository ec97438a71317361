// Building an index file in one pass: the keys of all records are sorted, then the pages are
// written bottom-up, leaves first, each level's pages filled evenly so that every leaf lies at
// the same depth. The root is always the page at offset 1024.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/index/ntx_format.h"
#include "runtime/index/ntx_pages.h"

namespace rt::ntx {

// The keys of records 1..count, each exactly key_length bytes, in record order.
class KeyTable {
 public:
  explicit KeyTable(int key_length, size_t expected = 0) : key_length_(key_length) {
    bytes_.reserve(expected * size_t(key_length));
  }
  // Adds the key of the next record, cut or blank-padded to the key length.
  void add(std::string_view key);
  size_t size() const { return bytes_.size() / size_t(key_length_); }
  int key_length() const { return key_length_; }
  const uint8_t* key(uint32_t recno) const { return bytes_.data() + size_t(recno - 1) * size_t(key_length_); }

 private:
  int key_length_;
  std::vector<uint8_t> bytes_;
};

// Record numbers in index order: by key bytes, equal keys by record number.
std::vector<uint32_t> sorted_records(const KeyTable& keys);

// Writes a complete index file (header and pages) for the records in `order`. False when a
// write fell short (a full disk).
bool write_index(PageIo& out, const Header& header, const KeyTable& keys, const std::vector<uint32_t>& order);

}  // namespace rt::ntx
