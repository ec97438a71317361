// Code page 437 as the PC shows it: all 256 byte values have a glyph (01h is U+263A, the
// box characters are the line-drawing block), and the reverse map for typed Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace pc::cp437 {

// The Unicode code point shown for a byte (00h shows as a blank, FFh as U+00A0).
char32_t to_unicode(uint8_t byte);
// The same as UTF-8.
std::string to_utf8(uint8_t byte);
std::string to_utf8(const std::string& bytes);
// The byte whose glyph is this code point (first one wins); -1 when code page 437 has none.
int from_unicode(char32_t cp);

}  // namespace pc::cp437
