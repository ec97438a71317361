// Offsets of the BIOS data area fields (segment 0040h) that the small PC keeps up to date.
#pragma once

#include <cstdint>

namespace pc::bda {

constexpr uint16_t kSegment = 0x0040;
constexpr uint16_t kShiftFlags = 0x17;      // byte: Ins 80h, Caps 40h, Num 20h, Scroll 10h, Alt 08h, Ctrl 04h, LShift 02h, RShift 01h
constexpr uint16_t kShiftFlags2 = 0x18;
constexpr uint16_t kKbdHead = 0x1A;         // word: offset of the next key to read
constexpr uint16_t kKbdTail = 0x1C;         // word: offset where the next key is stored
constexpr uint16_t kKbdBuffer = 0x1E;       // 16 words; one slot stays empty, so 15 keys fit
constexpr uint16_t kKbdBufferEnd = 0x3E;
constexpr uint16_t kVideoMode = 0x49;       // byte: 3 colour text, 7 monochrome text
constexpr uint16_t kColumns = 0x4A;         // word
constexpr uint16_t kPageSize = 0x4C;        // word: 4096 for 80x25
constexpr uint16_t kPageOffset = 0x4E;      // word
constexpr uint16_t kCursorPos = 0x50;       // 8 words, one per page: low byte column, high byte row
constexpr uint16_t kCursorShape = 0x60;     // word: low byte end line, high byte start line
constexpr uint16_t kActivePage = 0x62;      // byte
constexpr uint16_t kCrtPort = 0x63;         // word: 3D4h colour, 3B4h monochrome
constexpr uint16_t kKbdBufStart = 0x80;     // word
constexpr uint16_t kKbdBufEnd = 0x82;       // word
constexpr uint16_t kRows = 0x84;            // byte: rows minus one

}  // namespace pc::bda
