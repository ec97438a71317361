// The memory-variable file (.MEM): variables with their values, written by SAVE and read by
// RESTORE.
//
// File: a sequence of entries, then one byte 1Ah. Each entry is a 32-byte header and a value:
//   0   11  name, upper case, NUL-terminated (at most 10 characters)
//   11  1   kind: C3h character, CEh numeric, C4h date, CCh logical (C, N, D, L with bit 7 set;
//           readers use the low 7 bits)
//   12  4   not significant (0)
//   16  1   character: low byte of the value length including its NUL; numeric: display
//           width; date, logical: 1
//   17  1   character: high byte of that length; numeric: decimals; date, logical: 0
//   18  14  not significant (0)
//   32  ..  character: the text and a NUL; numeric: 8-byte IEEE real; date: 8-byte IEEE real
//           holding the Julian day number (0 the blank date; 1e99 or more also reads blank);
//           logical: one byte, 0 or 1
// Reading stops when fewer than 32 bytes remain (the final 1Ah ends it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/expr/value.h"

namespace rt::mem {

struct Entry {
  std::string name;  // upper case, at most 10 characters
  Value value;       // character, number, date or logical
};

// The bytes of a .MEM file holding `entries` (values of other kinds are left out). A text
// longer than the 16-bit length field can tell (65534 characters and its NUL) is cut to fit.
std::string encode(const std::vector<Entry>& entries);

// The entries of a .MEM file. Never reads outside `bytes`: an entry whose value would run past
// the end, or whose kind is unknown, ends the reading; an entry whose name is not a name is
// passed over.
std::vector<Entry> decode(std::string_view bytes);

// SAVE's name skeleton, left to right: "?" matches any one character (and nothing at the end
// of the name); at the first position where name and skeleton differ, the name matches when
// the skeleton holds "*" there; a name that ends where the skeleton ends (after any trailing
// "?") matches. Without regard to case.
bool skeleton_match(std::string_view name, std::string_view skeleton);

}  // namespace rt::mem
