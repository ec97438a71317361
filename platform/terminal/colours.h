// How one cell of the PC screen is drawn on the host terminal: its colours and attributes
// from the attribute byte, and a stand-in glyph when the terminal cannot show Unicode.
//
// Attribute byte (colour text mode): bits 0-3 foreground (bit 3 bright), bits 4-6
// background, bit 7 blink. A BIOS colour index has red and blue swapped against the
// terminal's (ANSI) numbering: BIOS 1 blue is ANSI 4, BIOS 4 red is ANSI 1.
//
// Monochrome attributes (mode 7, or a terminal without colours): foreground with the
// intensity bit is bold, foreground 1 underline, background 7 reverse; 00h (and 08h, 80h,
// 88h) is invisible.
#pragma once

#include <cstdint>

namespace pc::colours {

enum class Palette {
  kColours16,   // 16 foreground and 8 background colours: bright is indexes 8-15
  kColours8,    // 8 colours: bold stands in for a bright foreground
  kMonochrome,  // no colours: attributes only
};

struct CellLook {
  int fg = 7;  // ANSI colour index (0-15 with kColours16, 0-7 otherwise)
  int bg = 0;  // ANSI colour index 0-7
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool invisible = false;  // draw a blank in the normal colours
  bool operator==(const CellLook&) const = default;
};

// ANSI index of a BIOS colour index 0-15 (the bright bit stays bit 3).
int ansi_colour(int bios_colour);

// The look of an attribute byte. `monochrome_attributes` is set in video mode 7; a
// monochrome palette always reads the byte that way.
CellLook look_for(uint8_t attr, Palette palette, bool monochrome_attributes);

// Stand-in for a code page 437 byte on a terminal that cannot show its Unicode glyph:
// `line_drawing` names the terminal's line-drawing character (the curses alternate character
// set key: 'l' upper left corner, 'q' horizontal line ...) or is 0; `ascii` is the plain
// character to use otherwise.
struct NarrowGlyph {
  char line_drawing = 0;
  char ascii = '?';
};
NarrowGlyph narrow_glyph(uint8_t byte);

}  // namespace pc::colours
