// The .NTX index file format: the header page, the layout of key pages, and how values
// become key bytes.
//
// File: a sequence of 1024-byte pages, each named by its byte offset in the file.
//
// Header (page 0), little-endian, zero-filled where nothing is said:
//   0   2   signature 6 (a file whose first word is not 6 is no index)
//   2   2   version 1
//   4   4   offset of the root page (1024 for a new index)
//   8   4   offset of the first free page (0: none); a free page's first 4 bytes name the next
//   12  2   entry size: key length + 8
//   14  2   key length
//   16  2   key decimals
//   18  2   most keys per page: 1020 / (key length + 10) - 1, made even by dropping the low bit
//   20  2   half page: (1020 / (key length + 10) - 1) / 2
//   22  256 key expression text exactly as given to INDEX ON, NUL-terminated
//   278 2   unique flag
//
// Key page:
//   0   2   item count N
//   2   2*(M+1)  offsets, inside this page, of the M+1 item bodies (M = most keys per page)
//   then the item bodies: 4-byte child page offset (0 in a leaf), 4-byte record number, key.
// offsets[0..N-1] name the keys in ascending order; offsets[N] names the item that only holds
// the child page with the keys above the last one. In order, a page is: the subtree of item 0's
// child, item 0, the subtree of item 1's child, item 1, ..., the subtree of item N's child.
// Every key occurs once in the whole tree, in a leaf or in an inner page.
//
// Keys are text compared byte by byte: character keys hold the value, date keys YYYYMMDD,
// numeric keys the number formatted to the key length and decimals (see numeric_key).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/little_endian.h"

namespace rt::ntx {

constexpr uint32_t kPageSize = 1024;
constexpr uint16_t kSignature = 6;
constexpr uint16_t kVersion = 1;
constexpr size_t kExprSize = 256;
// Longest key the index keeps; longer key values are cut to it. At this length a page still
// holds two keys, the fewest a B-tree page can work with.
constexpr int kMaxKeyLength = 250;

using pc::get16;
using pc::get32;
using pc::put16;
using pc::put32;

// Page capacity for a key length, as stored in the header.
uint16_t max_keys_for(int key_length);
uint16_t half_page_for(int key_length);

struct Header {
  uint16_t signature = kSignature;
  uint16_t version = kVersion;
  uint32_t root = kPageSize;
  uint32_t first_free = 0;
  uint16_t entry_size = 0;
  uint16_t key_length = 0;
  uint16_t key_decimals = 0;
  uint16_t max_keys = 0;
  uint16_t half_page = 0;
  std::string key_expr;
  uint16_t unique = 0;

  // A header for a new index with the given key.
  static Header for_key(int key_length, int key_decimals, const std::string& key_expr, bool unique);
};

void encode_header(const Header& h, uint8_t* page);

enum class HeaderStatus {
  kOk,
  kNotIndex,   // first word is not 6
  kDamaged,    // fields that no index can have (key length, capacity, root offset)
};
// Reads a header page; file_size bounds the root and free-page offsets.
HeaderStatus decode_header(const uint8_t* page, uint64_t file_size, Header& out);

// Layout of a key page for one key length and capacity.
struct PageLayout {
  int key_length = 0;
  int max_keys = 0;
  int item_size() const { return key_length + 8; }
  int first_body() const { return 2 + 2 * (max_keys + 1); }
  // Offset of item body i in a freshly laid-out page.
  int body_offset(int i) const { return first_body() + i * item_size(); }
  bool body_fits(uint16_t off) const {
    return off >= first_body() && size_t(off) + size_t(item_size()) <= kPageSize;
  }
};

// Read-only view of one key page.
struct PageView {
  const uint8_t* p;
  const PageLayout* layout;
  int count() const { return get16(p); }
  uint16_t slot(int i) const { return get16(p + 2 + 2 * i); }
  const uint8_t* item(int i) const { return p + slot(i); }
  uint32_t child(int i) const { return get32(item(i)); }
  uint32_t recno(int i) const { return get32(item(i) + 4); }
  const uint8_t* key(int i) const { return item(i) + 8; }
};

// Key bytes of values. Character keys are cut or blank-padded to the key length by the caller.
// A number formatted to `length` characters with `decimals` decimals; for a number not below zero
// the leading blanks become "0"; for a negative one every blank or "-" becomes "," and every other
// character c becomes the character 92 - c, so that negative numbers sort before positive ones
// and among themselves by value.
std::string numeric_key(double value, int length, int decimals);
// YYYYMMDD of a day number; eight blanks for the blank date (0).
std::string date_key(int32_t julian_day);

}  // namespace rt::ntx
