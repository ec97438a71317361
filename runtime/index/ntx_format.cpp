/*
 * Encodes and decodes the index header at fixed offsets of the first page. The page capacity is
 * derived from the key length. Numbers and dates are turned into key bytes whose byte order
 * follows their value order.
 */
#include "runtime/index/ntx_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/expr/value.h"

namespace rt::ntx {

// For example, key length 11 gives 1020/21-1 = 47, rounded down to the even 46; key length 250
// gives 1020/260-1 = 2.
uint16_t max_keys_for(int key_length) {
  int m = 1020 / (key_length + 10) - 1;
  return uint16_t(std::max(m, 0) & ~1);
}

uint16_t half_page_for(int key_length) {
  int m = 1020 / (key_length + 10) - 1;
  return uint16_t(std::max(m, 0) / 2);
}

Header Header::for_key(int key_length, int key_decimals, const std::string& key_expr, bool unique) {
  Header h;
  h.key_length = uint16_t(key_length);
  h.entry_size = uint16_t(key_length + 8);
  h.key_decimals = uint16_t(key_decimals);
  h.max_keys = max_keys_for(key_length);
  h.half_page = half_page_for(key_length);
  // Cutting the expression to kExprSize-1 bytes leaves a zero byte in the field, because
  // encode_header zeroes the page.
  h.key_expr = key_expr.substr(0, kExprSize - 1);
  h.unique = unique ? 1 : 0;
  return h;
}

void encode_header(const Header& h, uint8_t* page) {
  std::memset(page, 0, kPageSize);
  put16(page + 0, h.signature);
  put16(page + 2, h.version);
  put32(page + 4, h.root);
  put32(page + 8, h.first_free);
  put16(page + 12, h.entry_size);
  put16(page + 14, h.key_length);
  put16(page + 16, h.key_decimals);
  put16(page + 18, h.max_keys);
  put16(page + 20, h.half_page);
  std::memcpy(page + 22, h.key_expr.data(), std::min(h.key_expr.size(), kExprSize - 1));
  put16(page + 278, h.unique);
}

HeaderStatus decode_header(const uint8_t* page, uint64_t file_size, Header& out) {
  out.signature = get16(page + 0);
  if (out.signature != kSignature) return HeaderStatus::kNotIndex;
  out.version = get16(page + 2);
  out.root = get32(page + 4);
  out.first_free = get32(page + 8);
  out.entry_size = get16(page + 12);
  out.key_length = get16(page + 14);
  out.key_decimals = get16(page + 16);
  out.max_keys = get16(page + 18);
  out.half_page = get16(page + 20);
  const char* expr = reinterpret_cast<const char*>(page + 22);
  out.key_expr.assign(expr, strnlen(expr, kExprSize));
  out.unique = get16(page + 278);

  if (out.key_length < 1 || out.key_length > kMaxKeyLength) return HeaderStatus::kDamaged;
  // Files from elsewhere may hold a smaller capacity than ours; any that fits a page will do.
  PageLayout layout{out.key_length, out.max_keys};
  // The stored capacity is accepted only if all max_keys+1 items fit in one page.
  if (out.max_keys < 2 || size_t(layout.body_offset(out.max_keys + 1)) > kPageSize) return HeaderStatus::kDamaged;
  if (out.root < kPageSize || uint64_t(out.root) + kPageSize > file_size) return HeaderStatus::kDamaged;
  if (out.first_free != 0 && (out.first_free < kPageSize || uint64_t(out.first_free) + kPageSize > file_size))
    out.first_free = 0;  // a broken free list only costs space: start a new one
  // The stored entry size is not trusted; it is always recomputed from the key length.
  out.entry_size = uint16_t(out.key_length + 8);
  return HeaderStatus::kOk;
}

std::string numeric_key(double value, int length, int decimals) {
  // std::abs turns -0.0 into 0.0, so negative zero is keyed as zero.
  std::string text = format_number(value < 0 ? value : std::abs(value), length, decimals);
  if (text.size() != size_t(length)) text.resize(size_t(length), ' ');
  // Leading blanks become '0', so non-negative keys compare by bytes like numbers: 42 at length 5
  // gives "00042".
  if (!(value < 0)) {
    for (char& c : text) {
      if (c != ' ') break;
      c = '0';
    }
    return text;
  }
  // Each digit's code c becomes 92-c ('0' → ',', '9' → '#'), so larger magnitudes get smaller
  // bytes. Blanks and '-' become ','. All these bytes lie below '0', so negatives sort before
  // non-negatives.
  for (char& c : text) c = (c == ' ' || c == '-') ? ',' : char(92 - static_cast<unsigned char>(c));
  return text;
}

std::string date_key(int32_t julian_day) {
  // Day numbers of 0 or less, and years outside 0..9999, give eight blanks, the key of an empty
  // date.
  if (julian_day <= 0) return std::string(8, ' ');
  int y = 0, m = 0, d = 0;
  calendar(julian_day, y, m, d);
  if (y < 0 || y > 9999) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return std::string(buf, 8);
}

}  // namespace rt::ntx
