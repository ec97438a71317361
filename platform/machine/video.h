// The video adapter: text modes 3 (colour, page at B800:0000) and 7 (monochrome, B000:0000).
// The 80x25 page of character+attribute byte pairs in the machine's memory is the screen;
// whatever writes there (the run-time, the text viewer, a child program through BIOS TTY)
// is what the console shows. Cursor position and shape live in the BIOS data area.
#pragma once

#include <cstdint>

#include "platform/machine/machine.h"

namespace pc {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kPageBytes = kRows * kCols * 2;  // 4000

class Video {
 public:
  explicit Video(Machine& m) : m_(m) {}

  // Sets mode 3 or 7 (other values are refused), clears the page in attribute 07h, cursor home.
  bool set_mode(int mode);
  int mode() const { return m_.peek8(0x40, 0x49); }
  bool colour() const { return mode() != 7; }
  uint16_t segment() const { return colour() ? 0xB800 : 0xB000; }

  // The 4000 bytes of the visible page.
  uint8_t* page() { return m_.ptr(segment(), 0); }
  const uint8_t* page() const { return m_.ptr(segment(), 0); }
  uint8_t char_at(int row, int col) const { return page()[(row * kCols + col) * 2]; }
  uint8_t attr_at(int row, int col) const { return page()[(row * kCols + col) * 2 + 1]; }
  void put(int row, int col, uint8_t ch, uint8_t attr);

  int cursor_row() const { return m_.peek8(0x40, 0x51); }
  int cursor_col() const { return m_.peek8(0x40, 0x50); }
  void set_cursor(int row, int col);
  // Scan lines of the cursor; a start line with bit 5 set hides it.
  uint16_t cursor_shape() const { return m_.peek16(0x40, 0x60); }
  void set_cursor_shape(uint8_t start, uint8_t end);
  bool cursor_visible() const { return ((cursor_shape() >> 8) & 0x20) == 0; }

  // INT 10h AH=06h: scrolls the window up by `lines` (0 blanks it), filling with `attr`.
  void scroll_up(int top, int left, int bottom, int right, int lines, uint8_t attr);
  // INT 10h AH=07h.
  void scroll_down(int top, int left, int bottom, int right, int lines, uint8_t attr);
  // INT 10h AH=0Eh: writes one character as a teletype: BEL rings, BS moves left, CR and LF
  // move the cursor, other bytes are written and the cursor advances, scrolling the whole
  // screen at the bottom. A written character keeps the cell's attribute unless `attr` >= 0.
  void tty(uint8_t ch, int attr = -1);

  // Set by the console; counts BEL characters written through tty.
  int bells() const { return bells_; }

 private:
  Machine& m_;
  int bells_ = 0;
};

}  // namespace pc
