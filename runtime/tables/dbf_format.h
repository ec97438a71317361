// The .DBF table file (dBASE III PLUS layout): header, field descriptors and the stored form of
// each field. Pure functions over bytes; the files themselves are handled by table.h.
//
// File layout (all numbers little-endian):
//
//   offset 0    1 byte   version: 03h, or 83h when the table has a .DBT memo file
//   offset 1    3 bytes  date of last update: year (last two digits), month, day
//   offset 4    4 bytes  record count
//   offset 8    2 bytes  header length: where the records start
//   offset 10   2 bytes  record length, the deletion mark included
//   offset 12  20 bytes  zeros
//   offset 32  32 bytes  per field: name (11 bytes, NUL padded), type letter at 11, width at 16,
//                        decimals at 17 for numbers (for character fields the width's high byte)
//   then       2 bytes   0Dh 00h
//   records    record length bytes each: a blank or "*" (deleted), then the fields in order
//   then       1 byte    1Ah, the end of the file
//
// Stored forms: character text blank padded; number right-aligned decimal text; date YYYYMMDD
// (eight blanks when blank); logical "T"/"F"; memo the ten-character number of the text's first
// block in the .DBT, right-aligned, blank (or 0) for no text.
//
// Reading is forgiving, because tables come from many writers: descriptors end at a 0Dh byte or
// where the header length is reached; names are cut at their first NUL; records are stepped by
// the header's record length; a field is clipped to the record; numbers, dates and memo numbers
// that cannot be read are blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/expr/value.h"

namespace rt::dbf {

constexpr uint8_t kVersionPlain = 0x03;
constexpr uint8_t kVersionWithMemo = 0x83;
constexpr uint8_t kEndOfFile = 0x1A;
// Byte 29 names the code page of the texts; 01h is code page 437, the one this system writes.
constexpr size_t kLanguageOffset = 29;
constexpr uint8_t kCodePage437 = 0x01;
constexpr uint8_t kDescriptorEnd = 0x0D;
constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
// Bytes some writers (Visual FoxPro) add to the header after the descriptors' 0Dh.
constexpr size_t kHeaderExtension = 263;
constexpr size_t kMemoWidth = 10;
constexpr size_t kMaxFields = 1024;  // a 64 KB header holds at most this many descriptors

struct Field {
  std::string name;      // upper case as stored, at most 10 characters
  char type = 'C';       // 'C', 'N', 'D', 'L', 'M', or another letter (read as text)
  uint32_t width = 0;    // bytes in the record
  uint8_t decimals = 0;  // numbers only
  uint32_t offset = 0;   // position in the record (the deletion mark is at 0)
};

struct Layout {
  uint8_t version = kVersionPlain;
  uint32_t header_count = 0;  // record count as the header says it
  uint16_t header_length = 0;
  uint16_t record_length = 1;
  uint8_t update_year = 0, update_month = 0, update_day = 0;  // the header's bytes 1-3 as stored
  uint8_t language = 0;  // byte 29 as the file has it
  std::vector<Field> fields;

  bool has_memo_fields() const;
  // Index of the field named `upper_name` (already upper case), -1 when none.
  int field_index(std::string_view upper_name) const;
  // Same fields in the same order with the same types, widths and decimals.
  bool same_fields(const Layout& other) const;
};

// What a field list for a new table may be refused for.
enum class LayoutStatus { kOk, kNoFields, kBadName, kBadType, kBadWidth, kDuplicateName, kTooWide };

struct FieldSpec {
  std::string name;
  char type = 'C';
  uint32_t width = 0;
  uint8_t decimals = 0;
};

// Builds the layout of a new table: names upper case, widths fixed for D (8), L (1), M (10),
// header length 32 x fields + 34, version 83h when a memo field exists.
LayoutStatus make_layout(const std::vector<FieldSpec>& specs, Layout& out);

// Reads the header and descriptors. `data` holds the first bytes of the file (at least the
// header length when the file is that long), `file_size` the whole file's size. Fails (false)
// only when no table can be made of it: shorter than 32 bytes, no field, or a header length
// beyond the file.
bool parse_header(const uint8_t* data, size_t size, uint64_t file_size, Layout& out);

// The full year of the header's year byte. This system writes years since 1900 (126 for 2026),
// as dBASE does; older files of ours hold the last two digits, read as 1980 to 2079.
int update_year(uint8_t stored);

// The header as this system writes it: 32 bytes, descriptors, 0Dh 00h, zero padded up to the
// layout's header length.
std::vector<uint8_t> build_header(const Layout& layout, uint32_t record_count, int year, int month, int day);
// The 32-byte fixed part only (rewritten when a changed table is closed).
void build_fixed_header(const Layout& layout, uint32_t record_count, int year, int month, int day,
                        uint8_t out[kHeaderSize]);

// Records are always `record_length` bytes; a field is read from `record` clipped to it.

// The value of a non-memo field (memo fields give their block number through memo_block).
void decode(const Field& field, const uint8_t* record, size_t record_length, Value& out);
// Block number held by a memo field, 0 when none (blank, zero, or not a number).
uint32_t memo_block(const Field& field, const uint8_t* record, size_t record_length);
// Stores a memo block number (0 stores blanks).
void store_memo_block(const Field& field, uint32_t block, uint8_t* record, size_t record_length);

enum class StoreStatus { kOk, kOverflow, kTypeMismatch };
// Stores a value in its field's form; a number that does not fit leaves the field as it was and
// gives kOverflow; a value of another kind gives kTypeMismatch. Memo fields take no value here.
StoreStatus encode(const Field& field, const Value& value, uint8_t* record, size_t record_length);
// Stores blanks (the stored form of an empty field).
void blank(const Field& field, uint8_t* record, size_t record_length);

// Helpers shared with the writers of text copies.
// The number as right-aligned text of `width` with `decimals`; false when it does not fit.
bool format_number(double number, uint32_t width, unsigned decimals, std::string& out);
// Reads a stored number; junk ("***", NULs, letters) reads as blank: false.
bool parse_number(const uint8_t* text, size_t length, double& out);
// Reads a stored date; blank, zero or impossible dates give 0.
int32_t parse_date(const uint8_t* text, size_t length);
// YYYYMMDD of a day number, eight blanks for 0.
std::string date_text(int32_t day);

}  // namespace rt::dbf
