#include "platform/terminal/colours.h"

namespace pc::colours {

int ansi_colour(int bios_colour) {
  const int low = bios_colour & 7;
  // Bits 0 and 2 trade places and bit 1 stays: BIOS 12 has low bits 4, which become 1, and the
  // bright bit makes it 9.
  const int swapped = (low & 2) | ((low & 1) << 2) | ((low & 4) >> 2);
  return swapped | (bios_colour & 8);
}

CellLook look_for(uint8_t attr, Palette palette, bool monochrome_attributes) {
  CellLook look;
  look.blink = (attr & 0x80) != 0;
  const int fg = attr & 0x0F;
  // Bit 7 is blink, not background, so the background is always 0-7.
  const int bg = (attr >> 4) & 0x07;
  if (monochrome_attributes || palette == Palette::kMonochrome) {
    if ((attr & 0x77) == 0) {
      look.invisible = true;
      look.blink = false;
      return look;
    }
    look.bold = (fg & 8) != 0;
    // Only foregrounds 01h and 09h underline, and 09h is bold as well.
    look.underline = (fg & 7) == 1;
    look.reverse = bg == 7;
    return look;  // default white on black
  }
  look.fg = ansi_colour(fg);
  look.bg = ansi_colour(bg);
  // Eight colours cannot show 8-15: attribute 1Eh gives fg 11 and bg 4, which becomes fg 3 with
  // bold.
  if (palette == Palette::kColours8 && look.fg >= 8) {
    look.fg -= 8;
    look.bold = true;
  }
  return look;
}

NarrowGlyph narrow_glyph(uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x7E) return {0, char(byte)};
  if (byte == 0x00 || byte == 0xFF) return {0, ' '};
  // Box characters B3h-DAh by the shape they have; double lines become single ones.
  static constexpr char kBoxes[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
  static constexpr char kBoxAscii[] = "|++++++|+++++++++-++++++++=+++++++++++++";
  if (byte >= 0xB3 && byte <= 0xDA) return {kBoxes[byte - 0xB3], kBoxAscii[byte - 0xB3]};
  // Accented letters and signs 80h-A8h by their base letter.
  static constexpr char kLatin[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?";
  if (byte >= 0x80 && byte <= 0xA8) {
    if (byte == 0x9C) return {'}', 'L'};  // pound sign
    return {0, kLatin[byte - 0x80]};
  }
  switch (byte) {
    case 0xB0: return {'h', '#'};
    case 0xB1:
    case 0xB2: return {'a', '#'};
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE: return {'0', '#'};
    case 0xF8: return {'f', 'o'};
    case 0xF1: return {'g', '+'};
    case 0xF2: return {'z', '>'};
    case 0xF3: return {'y', '<'};
    case 0xE3: return {'{', 'p'};
    case 0x07:
    case 0xF9:
    case 0xFA: return {'~', '.'};
    case 0x04: return {'`', '*'};
    case 0x1B:
    case 0x11: return {',', '<'};
    case 0x1A:
    case 0x10: return {'+', '>'};
    case 0x18:
    case 0x1E: return {'-', '^'};
    case 0x19:
    case 0x1F: return {'.', 'v'};
    case 0x7F: return {0, '^'};
    case 0xE1: return {0, 'B'};
    case 0xE6: return {0, 'u'};
    case 0xF6: return {0, '/'};
    case 0xFD: return {0, '2'};
    // Any byte that no rule above covers shows as a question mark.
    default: return {0, '?'};
  }
}

}  // namespace pc::colours
