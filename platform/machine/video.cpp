/*
 * Draws the text screen as character and attribute byte pairs, row after row, in the memory page()
 * returns. The mode, cursor position and cursor shape are kept in the BIOS data area, where
 * programs read them. tty builds on put, scroll_up and set_cursor to print one character as the
 * BIOS teletype does.
 */
#include "platform/machine/video.h"

#include <algorithm>
#include <cstring>

#include "platform/machine/bios_data.h"

namespace pc {

bool Video::set_mode(int mode) {
  // The text modes: 0 and 1 (40 columns), 2 and 3 (80 columns), 7 (monochrome). The screen
  // shows 80 columns; a program that switches to 40 is set back by whoever saved the mode.
  if (mode < 0 || (mode > 3 && mode != 7)) return false;
  // The mode also decides the CRT port (3B4h for monochrome mode 7, 3D4h otherwise) and the cursor
  // shape. The rows byte holds the last row's number, not the count.
  m_.poke8(bda::kSegment, bda::kVideoMode, uint8_t(mode));
  m_.poke16(bda::kSegment, bda::kColumns, mode <= 1 ? 40 : kCols);
  m_.poke16(bda::kSegment, bda::kPageSize, 4096);
  m_.poke16(bda::kSegment, bda::kPageOffset, 0);
  m_.poke8(bda::kSegment, bda::kActivePage, 0);
  m_.poke16(bda::kSegment, bda::kCrtPort, mode == 7 ? 0x3B4 : 0x3D4);
  m_.poke8(bda::kSegment, bda::kRows, kRows - 1);
  uint8_t* p = page();
  // Each mode clears kRows * kCols cells to a space on attribute 07h, the full width even in the
  // 40-column modes.
  for (int i = 0; i < kRows * kCols; ++i) {
    p[i * 2] = ' ';
    p[i * 2 + 1] = 0x07;
  }
  set_cursor(0, 0);
  if (mode == 7)
    set_cursor_shape(0x0B, 0x0C);
  else
    set_cursor_shape(0x06, 0x07);
  return true;
}

void Video::put(int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  uint8_t* cell = page() + (row * kCols + col) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

void Video::set_cursor(int row, int col) {
  // Values are clamped to a byte, not to the screen. The column goes in the low byte and the row
  // in the high byte.
  row = std::clamp(row, 0, 255);
  col = std::clamp(col, 0, 255);
  m_.poke8(bda::kSegment, bda::kCursorPos, uint8_t(col));
  m_.poke8(bda::kSegment, bda::kCursorPos + 1, uint8_t(row));
}

void Video::set_cursor_shape(uint8_t start, uint8_t end) {
  m_.poke16(bda::kSegment, bda::kCursorShape, uint16_t((start << 8) | end));
}

void Video::scroll_up(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  top = std::clamp(top, 0, kRows - 1);
  bottom = std::clamp(bottom, 0, kRows - 1);
  left = std::clamp(left, 0, kCols - 1);
  right = std::clamp(right, 0, kCols - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // Zero, a negative count, or more lines than the window holds clears the whole window.
  if (lines <= 0 || lines > height) lines = height;
  uint8_t* p = page();
  const int width_bytes = (right - left + 1) * 2;
  // Rows are copied top down, so each source row is read before it is overwritten. Example: for
  // window rows 5-9 and 2 lines, rows 5, 6 and 7 take rows 7, 8 and 9, and rows 8-9 are blanked.
  for (int r = top; r + lines <= bottom; ++r)
    std::memmove(p + (r * kCols + left) * 2, p + ((r + lines) * kCols + left) * 2, width_bytes);
  for (int r = bottom - lines + 1; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) put(r, c, ' ', attr);
}

void Video::scroll_down(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  top = std::clamp(top, 0, kRows - 1);
  bottom = std::clamp(bottom, 0, kRows - 1);
  left = std::clamp(left, 0, kCols - 1);
  right = std::clamp(right, 0, kCols - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  uint8_t* p = page();
  const int width_bytes = (right - left + 1) * 2;
  // This copies bottom up, mirroring scroll_up, so no source row is overwritten before it is read.
  for (int r = bottom; r - lines >= top; --r)
    std::memmove(p + (r * kCols + left) * 2, p + ((r - lines) * kCols + left) * 2, width_bytes);
  for (int r = top; r < top + lines; ++r)
    for (int c = left; c <= right; ++c) put(r, c, ' ', attr);
}

void Video::tty(uint8_t ch, int attr) {
  int row = cursor_row(), col = cursor_col();
  switch (ch) {
    case 0x07:
      // A bell only counts in bells_; the cursor does not move.
      ++bells_;
      return;
    // Backspace moves the cursor without erasing and stops at column 0. A line feed keeps the
    // column.
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default:
      // A negative attr writes only the character byte and keeps the cell's attribute.
      if (attr >= 0)
        put(row, col, ch, uint8_t(attr));
      else
        page()[(row * kCols + col) * 2] = ch;
      if (++col >= kCols) {
        col = 0;
        ++row;
      }
  }
  if (row >= kRows) {
    // The new bottom row takes the attribute of the cell under the cursor, as the BIOS does.
    scroll_up(0, 0, kRows - 1, kCols - 1, 1, attr_at(kRows - 1, std::min(col, kCols - 1)));
    row = kRows - 1;
  }
  set_cursor(row, col);
}

}  // namespace pc
