/*
 * Converts between the bytes of a .DBF file and the program's layouts and values. make_layout
 * checks and lays out a new table's fields, parse_header and build_header go between header bytes
 * and a Layout, and decode, encode, memo_block, store_memo_block and blank read or write one field
 * inside a record buffer. Offsets start at 1, after the deletion mark. Every field access is
 * clipped to the record length passed in, so a field running past a short record is touched only
 * up to the record's end.
 */
#include "runtime/tables/dbf_format.h"

#include "platform/dos/dos_names.h"
#include "platform/little_endian.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace rt::dbf {

namespace {

using pc::get16;
using pc::get32;
using pc::put16;
using pc::put32;

using pc::names::upper;

// The part of a field that lies inside the record: [begin, begin + length).
size_t clipped_length(const Field& f, size_t record_length) {
  // Example: offset 8, width 10 and record length 12 give 4 bytes; an offset of 12 or more gives
  // 0.
  if (f.offset >= record_length) return 0;
  return std::min<size_t>(f.width, record_length - f.offset);
}

// Memo block numbers may be padded with spaces or NULs.
bool is_blank_byte(uint8_t c) { return c == ' ' || c == 0; }

// F fields are read like N fields, decimals included.
bool is_number_type(char t) { return t == 'N' || t == 'F'; }

// A descriptor as every writer makes one: a name that begins with a letter and a type letter.
bool looks_like_descriptor(const uint8_t* d) {
  // Only the first name byte and the type byte at offset 11 are tested.
  const auto letter = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return letter(d[0]) && letter(d[11]);
}

// True when the header length ends inside the field descriptors: the descriptors, ended by
// their 0Dh, go on past the point where the header says the records begin. No table can be
// read from such a file (its records would be read from the middle of the descriptors). A
// header without a 0Dh after its descriptors cannot be told apart: it is taken as it says.
bool header_inside_descriptors(const uint8_t* data, size_t size, size_t header_length) {
  // The walk goes on while a whole descriptor fits, is not 0Dh and looks like a descriptor.
  // Example: two descriptors put 0Dh at 96; a header length of 64 gives true, 97 gives false.
  size_t pos = kHeaderSize;
  while (pos + kDescriptorSize <= size && data[pos] != kDescriptorEnd && looks_like_descriptor(data + pos))
    pos += kDescriptorSize;
  // A walk that ran out of data or stopped at a byte that is neither 0Dh nor a descriptor gives
  // false.
  return pos < size && data[pos] == kDescriptorEnd && header_length < pos + 1;
}

}  // namespace

bool Layout::has_memo_fields() const {
  return std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.type == 'M'; });
}

int Layout::field_index(std::string_view upper_name) const {
  // Exact comparison, so the caller must pass the name already upper case, as stored names are.
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == upper_name) return int(i);
  return -1;
}

bool Layout::same_fields(const Layout& o) const {
  // Offsets are not compared.
  if (fields.size() != o.fields.size() || record_length != o.record_length) return false;
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& a = fields[i];
    const Field& b = o.fields[i];
    if (a.name != b.name || a.type != b.type || a.width != b.width || a.decimals != b.decimals) return false;
  }
  return true;
}

LayoutStatus make_layout(const std::vector<FieldSpec>& specs, Layout& out) {
  if (specs.empty()) return LayoutStatus::kNoFields;
  Layout l;
  // Byte 0 of each record is the deletion mark.
  uint32_t offset = 1;
  for (const FieldSpec& s : specs) {
    Field f;
    // Names are 1 to 10 characters of letters, underscore and digits, with no digit first, stored
    // upper case. "2ND" is refused; "_x1" becomes "_X1".
    if (s.name.empty() || s.name.size() > 10) return LayoutStatus::kBadName;
    for (size_t i = 0; i < s.name.size(); ++i) {
      const char c = upper(s.name[i]);
      const bool letter = (c >= 'A' && c <= 'Z') || c == '_';
      const bool digit = c >= '0' && c <= '9';
      if (!(letter || (digit && i > 0))) return LayoutStatus::kBadName;
      f.name += c;
    }
    // Checked after upper-casing, so "name" and "NAME" clash.
    if (l.field_index(f.name) >= 0) return LayoutStatus::kDuplicateName;
    f.type = upper(s.type);
    switch (f.type) {
      case 'C':
        // Widths above 255 are written with their high byte in the descriptor's decimals byte.
        if (s.width < 1 || s.width > 65535) return LayoutStatus::kBadWidth;
        f.width = s.width;
        break;
      case 'N':
        if (s.width < 1 || s.width > 19) return LayoutStatus::kBadWidth;
        // Decimals need room for a digit and the point. Width 5 allows 3 decimals but not 4 (4 + 2
        // > 5).
        if (s.decimals > 15 || (s.decimals > 0 && uint32_t(s.decimals) + 2 > s.width)) return LayoutStatus::kBadWidth;
        f.width = s.width;
        f.decimals = s.decimals;
        break;
      case 'D': f.width = 8; break;
      case 'L': f.width = 1; break;
      case 'M': f.width = kMemoWidth; break;
      // Type F is readable but cannot be created here.
      default: return LayoutStatus::kBadType;
    }
    f.offset = offset;
    offset += f.width;
    // The record length, mark included, must fit 16 bits; one C field of width 65535 gives 65536
    // and is refused.
    if (offset > 65535) return LayoutStatus::kTooWide;
    l.fields.push_back(std::move(f));
  }
  // 32 bytes, 32 per descriptor, then 0Dh 00h; three fields give 130.
  const size_t header = kHeaderSize + kDescriptorSize * l.fields.size() + 2;
  if (header > 65535) return LayoutStatus::kTooWide;
  l.header_length = uint16_t(header);
  l.record_length = uint16_t(offset);
  l.version = l.has_memo_fields() ? kVersionWithMemo : kVersionPlain;
  // On any refusal `out` is left as it was.
  out = std::move(l);
  return LayoutStatus::kOk;
}

bool parse_header(const uint8_t* data, size_t size, uint64_t file_size, Layout& out) {
  // The buffer and the file must each hold the 32-byte fixed part.
  if (size < kHeaderSize || file_size < kHeaderSize) return false;
  Layout l;
  l.version = data[0];
  l.update_year = data[1];
  l.update_month = data[2];
  l.update_day = data[3];
  l.language = data[kLanguageOffset];
  l.header_count = get32(data + 4);
  l.header_length = get16(data + 8);
  l.record_length = get16(data + 10);
  // A header length equal to the file size is accepted: a table with no records.
  if (l.header_length > file_size) return false;

  // Descriptors: from offset 32 up to a 0Dh byte or the header length, whichever comes first.
  const size_t limit = std::min<size_t>(l.header_length, size);
  // Width bytes 16 and 17 are kept until the widths can be decided below.
  struct Raw { uint8_t lo, hi; };
  std::vector<Raw> raw;
  size_t pos = kHeaderSize;
  // The loop also stops when a whole descriptor no longer fits within the limit. `pos` is used
  // after the loop.
  for (; pos < limit && data[pos] != kDescriptorEnd; pos += kDescriptorSize) {
    if (pos + kDescriptorSize > limit) break;
    const uint8_t* d = data + pos;
    Field f;
    size_t n = 0;
    while (n < 11 && d[n] != 0) ++n;
    while (n > 0 && d[n - 1] == ' ') --n;
    // The name stops at its first NUL within 11 bytes, loses trailing spaces and is upper-cased.
    for (size_t i = 0; i < n; ++i) f.name += upper(char(d[i]));
    f.type = upper(char(d[11]));
    raw.push_back({d[16], d[17]});
    // For C fields byte 17 is the width's high byte, not decimals.
    f.decimals = is_number_type(f.type) ? d[17] : 0;
    l.fields.push_back(std::move(f));
  }
  if (l.fields.empty()) return false;
  if (header_inside_descriptors(data, size, l.header_length)) return false;
  // Descriptors ended by their 0Dh: the records begin right after it, after one more 00h, or
  // after the 263-byte block some writers add. A header length beyond that (FFFFh, say) is
  // damage; the records would be read from the wrong place.
  if (pos < limit && data[pos] == kDescriptorEnd && l.header_length > pos + 2 + kHeaderExtension) return false;

  // Character fields wider than 255 keep the width's high byte in the decimals byte; use the
  // 16-bit widths when they make the record add up, else the plain 8-bit ones.
  uint64_t sum8 = 1, sum16 = 1;
  // Both sums start at 1 for the deletion mark.
  for (size_t i = 0; i < l.fields.size(); ++i) {
    sum8 += raw[i].lo;
    sum16 += l.fields[i].type == 'C' ? raw[i].lo + 256u * raw[i].hi : raw[i].lo;
  }
  // Example: one C field with bytes 2Ch 01h. Record length 301 matches sum16 (301) and gives width
  // 300. Record length 45 matches sum8 and gives width 44. When the sums are equal no C field has
  // a high byte, so the 8-bit widths are used.
  bool wide = sum16 == l.record_length || (sum8 != l.record_length && sum16 <= 65535 && sum16 <= l.record_length);
  if (sum16 == sum8) wide = false;
  uint32_t offset = 1;
  for (size_t i = 0; i < l.fields.size(); ++i) {
    Field& f = l.fields[i];
    // Offsets are recomputed from the chosen widths and are not checked against the record length;
    // field access clips instead.
    f.width = (wide && f.type == 'C') ? raw[i].lo + 256u * raw[i].hi : raw[i].lo;
    f.offset = offset;
    offset += f.width;
  }
  // A record length of 0 is replaced by the summed widths, capped at 65535.
  if (l.record_length == 0) l.record_length = uint16_t(std::min<uint32_t>(offset, 65535));
  out = std::move(l);
  return true;
}

int update_year(uint8_t stored) {
  if (stored >= 100) return 1900 + stored;
  return stored < 80 ? 2000 + stored : 1900 + stored;
}

void build_fixed_header(const Layout& layout, uint32_t record_count, int year, int month, int day,
                        uint8_t out[kHeaderSize]) {
  // The zero fill leaves bytes 12-31 zero, the language byte included; build_header sets that byte
  // afterwards.
  std::memset(out, 0, kHeaderSize);
  out[0] = layout.version;
  // 2026 is stored as 126; years before 1900 become 0, after 2155 become 255.
  out[1] = uint8_t(std::clamp(year - 1900, 0, 255));  // years since 1900, as dBASE readers take it
  out[2] = uint8_t(month);
  out[3] = uint8_t(day);
  put32(out + 4, record_count);
  put16(out + 8, layout.header_length);
  put16(out + 10, layout.record_length);
}

std::vector<uint8_t> build_header(const Layout& layout, uint32_t record_count, int year, int month, int day) {
  const size_t needed = kHeaderSize + kDescriptorSize * layout.fields.size() + 2;
  // The buffer is larger than the descriptors need when the layout's header length is larger, as
  // from a file with an extension block; the extra bytes stay zero.
  std::vector<uint8_t> h(std::max<size_t>(needed, layout.header_length), 0);
  build_fixed_header(layout, record_count, year, month, day, h.data());
  h[kLanguageOffset] = kCodePage437;
  uint8_t* d = h.data() + kHeaderSize;
  for (const Field& f : layout.fields) {
    // The rest of the 11 name bytes stay NUL from the zero fill.
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 10));
    d[11] = uint8_t(f.type);
    d[16] = uint8_t(f.width & 0xFF);
    // Writes the high byte that parse_header reads back for wide C fields.
    d[17] = f.type == 'C' ? uint8_t(f.width >> 8) : f.decimals;
    d += kDescriptorSize;
  }
  // Follows the last descriptor, so with no fields it would sit at offset 32.
  d[0] = kDescriptorEnd;
  d[1] = 0;
  return h;
}

bool parse_number(const uint8_t* p, size_t n, double& out) {
  size_t b = 0, e = n;
  while (b < e && p[b] == ' ') ++b;
  while (e > b && p[e - 1] == ' ') --e;
  // Trimmed text longer than 64 characters is refused, which keeps it within `buf`.
  if (b == e || e - b > 64) return false;
  char buf[65];
  size_t k = 0, digits = 0, points = 0;
  // Only digits, one point and a leading sign are accepted. A '+' is dropped, since from_chars
  // does not take one. " -3 " reads -3; "1e5", "1,5", "-" and "." are refused.
  for (size_t i = b; i < e; ++i) {
    const char c = char(p[i]);
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      if (++points > 1) return false;
    } else if ((c == '-' || c == '+') && i == b) {
      if (c == '+') continue;
    } else {
      return false;
    }
    buf[k++] = c;
  }
  if (digits == 0) return false;
  const auto r = std::from_chars(buf, buf + k, out);
  // The whole text must be consumed.
  if (r.ec != std::errc() || r.ptr != buf + k) return false;
  return true;
}

int32_t parse_date(const uint8_t* p, size_t n) {
  // Any non-digit in the first 8 bytes, blanks included, gives 0, so blank dates read as 0.
  if (n < 8) return 0;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (p[i] < '0' || p[i] > '9') return 0;
    v[i] = p[i] - '0';
  }
  const int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  const int month = v[4] * 10 + v[5];
  const int day = v[6] * 10 + v[7];
  // Year 0 and months or days out of range are refused before conversion.
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  int y2, m2, d2;
  const int32_t j = julian(year, month, day);
  if (j == 0) return 0;
  // The date is kept only if turning the day number back gives the same year, month and day.
  calendar(j, y2, m2, d2);  // 19990230 must not slide into March
  if (y2 != year || m2 != month || d2 != day) return 0;
  return j;
}

std::string date_text(int32_t day) {
  // Years outside 0-9999 also give blanks, keeping the text at 8 characters.
  if (day == 0) return std::string(8, ' ');
  int y, m, d;
  calendar(day, y, m, d);
  if (y < 0 || y > 9999) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

bool format_number(double number, uint32_t width, unsigned decimals, std::string& out) {
  // Decimals are capped at 60.
  if (!std::isfinite(number) || width == 0 || width > 255) return false;
  // Halves round away from zero, also when the binary form lies a hair below the half
  // (2.675 is stored as 2.67499999...).
  decimals = std::min(decimals, 60u);
  // Applied only where scaling is exact enough. Example: 2.675 × 100 is 267.4999…; the 1 + 1e-14
  // factor lifts it past 267.5, which rounds to 268, giving 2.68.
  if (decimals <= 15 && std::fabs(number) < 1e15) {
    const double scale = std::pow(10.0, double(decimals));
    number = std::round(number * scale * (1 + 1e-14)) / scale;
  }
  char buf[400];
  // Right-aligned within `width`. Longer output means it does not fit: 12345.6 at width 6 with 1
  // decimal gives 7 characters and fails.
  const int n = std::snprintf(buf, sizeof buf, "%*.*f", int(width), int(decimals), number);
  if (n < 0 || size_t(n) >= sizeof buf || uint32_t(n) > width) return false;
  out.assign(buf, size_t(n));
  // A negative number that rounds to zero is written without its sign.
  if (out.find_first_of("123456789") == std::string::npos) {
    const size_t minus = out.find('-');
    if (minus != std::string::npos) out.erase(minus, 1).insert(0, 1, ' ');
  }
  return true;
}

void decode(const Field& f, const uint8_t* rec, size_t reclen, Value& out) {
  const size_t n = clipped_length(f, reclen);
  const uint8_t* p = rec + f.offset;
  switch (f.type) {
    case 'N':
    case 'F': {
      double v = 0;
      // Unreadable text gives 0. The value's width is capped at 255; decimals come from the field.
      if (!parse_number(p, n, v)) v = 0;
      out.kind = Kind::kNum;
      out.num = v;
      out.width = int16_t(std::min<uint32_t>(f.width, 255));
      out.decimals = f.decimals;
      return;
    }
    case 'D':
      out.kind = Kind::kDate;
      out.date = parse_date(p, n);
      return;
    case 'L': {
      // A clipped-away field reads as blank, so false; only T, t, Y and y are true.
      const uint8_t c = n ? p[0] : ' ';
      out.kind = Kind::kLogic;
      out.logic = c == 'T' || c == 't' || c == 'Y' || c == 'y';
      return;
    }
    default:
      // Character fields and every unknown type: the bytes of the whole width, NULs kept.
      out.kind = Kind::kChar;
      out.str.assign(reinterpret_cast<const char*>(p), n);
      // The clipped part is padded with spaces, so the value always has the field's full width.
      if (n < f.width) out.str.append(f.width - n, ' ');
      return;
  }
}

uint32_t memo_block(const Field& f, const uint8_t* rec, size_t reclen) {
  const size_t n = clipped_length(f, reclen);
  const uint8_t* p = rec + f.offset;
  // Blank or NUL padding on either side is trimmed; any other non-digit, or a number above 32
  // bits, gives 0.
  size_t b = 0, e = n;
  while (b < e && is_blank_byte(p[b])) ++b;
  while (e > b && is_blank_byte(p[e - 1])) --e;
  uint64_t v = 0;
  for (size_t i = b; i < e; ++i) {
    if (p[i] < '0' || p[i] > '9') return 0;
    v = v * 10 + uint64_t(p[i] - '0');
    if (v > 0xFFFFFFFFull) return 0;
  }
  return uint32_t(v);
}

void store_memo_block(const Field& f, uint32_t block, uint8_t* rec, size_t reclen) {
  const size_t n = clipped_length(f, reclen);
  // Blanked first, so block 0 and a number too long for the field both leave blanks.
  std::memset(rec + f.offset, ' ', n);
  if (block == 0) return;
  char buf[16];
  const int len = std::snprintf(buf, sizeof buf, "%u", block);
  if (len <= 0 || size_t(len) > n) return;
  // Right-aligned: block 42 in a 10-byte field is 8 blanks then "42".
  std::memcpy(rec + f.offset + (n - size_t(len)), buf, size_t(len));
}

void blank(const Field& f, uint8_t* rec, size_t reclen) {
  std::memset(rec + f.offset, ' ', clipped_length(f, reclen));
}

StoreStatus encode(const Field& f, const Value& v, uint8_t* rec, size_t reclen) {
  const size_t n = clipped_length(f, reclen);
  uint8_t* p = rec + f.offset;
  switch (f.type) {
    case 'N':
    case 'F': {
      // format_number fails before anything is copied, so an overflow leaves the field's old
      // bytes.
      if (!v.is_num()) return StoreStatus::kTypeMismatch;
      std::string text;
      if (!format_number(v.num, f.width, f.decimals, text)) return StoreStatus::kOverflow;
      // A successful format is exactly the field's width; the copy is clipped to the record.
      std::memcpy(p, text.data(), std::min(n, text.size()));
      return StoreStatus::kOk;
    }
    case 'D': {
      if (!v.is_date()) return StoreStatus::kTypeMismatch;
      // Date 0 stores eight blanks.
      const std::string text = date_text(v.date);
      std::memcpy(p, text.data(), std::min<size_t>(n, 8));
      return StoreStatus::kOk;
    }
    case 'L':
      if (!v.is_logic()) return StoreStatus::kTypeMismatch;
      if (n) p[0] = v.logic ? 'T' : 'F';
      return StoreStatus::kOk;
    case 'M':
      // Memo block numbers go through store_memo_block instead.
      return StoreStatus::kTypeMismatch;
    default: {
      if (!v.is_char()) return StoreStatus::kTypeMismatch;
      // Unknown types also take text: cut to the field width or padded with spaces.
      const size_t k = std::min(n, v.str.size());
      std::memcpy(p, v.str.data(), k);
      std::memset(p + k, ' ', n - k);
      return StoreStatus::kOk;
    }
  }
}

}  // namespace rt::dbf
