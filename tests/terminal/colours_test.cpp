// How attribute bytes and code page 437 bytes are drawn on host terminals.
#include <gtest/gtest.h>

#include "platform/terminal/colours.h"

namespace {

using pc::colours::CellLook;
using pc::colours::Palette;

TEST(AnsiColour, RedAndBlueSwapBrightStays) {
  // BIOS order: black blue green cyan red magenta brown white; ANSI: black red green yellow
  // blue magenta cyan white.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int bios = 0; bios < 16; ++bios) EXPECT_EQ(pc::colours::ansi_colour(bios), expected[bios]) << bios;
}

TEST(LookFor, ColourAttributes) {
  struct Case {
    uint8_t attr;
    Palette palette;
    CellLook look;
  } const cases[] = {
      // white on blue ("w/b"), bright yellow on blue ("+gr/b"), black on white ("n/w")
      {0x17, Palette::kColours16, {.fg = 7, .bg = 4}},
      {0x1E, Palette::kColours16, {.fg = 11, .bg = 4}},
      {0x70, Palette::kColours16, {.fg = 0, .bg = 7}},
      {0x4C, Palette::kColours16, {.fg = 9, .bg = 1}},  // bright red on red
      // with eight colours bold stands in for bright
      {0x1E, Palette::kColours8, {.fg = 3, .bg = 4, .bold = true}},
      {0x17, Palette::kColours8, {.fg = 7, .bg = 4}},
      // bit 7 blinks
      {0x9E, Palette::kColours16, {.fg = 11, .bg = 4, .blink = true}},
      // a colour attribute on a terminal without colours reads like a monochrome one
      {0x70, Palette::kMonochrome, {.reverse = true}},
      {0x1E, Palette::kMonochrome, {.bold = true}},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::colours::look_for(c.attr, c.palette, false), c.look) << std::hex << int(c.attr);
}

TEST(LookFor, MonochromeAttributesOnAnyTerminal) {
  struct Case {
    uint8_t attr;
    CellLook look;
  } const cases[] = {
      {0x07, {}},
      {0x70, {.reverse = true}},
      {0x00, {.invisible = true}},
      {0x80, {.invisible = true}},
      {0x01, {.underline = true}},
      {0x0F, {.bold = true}},
      {0x09, {.bold = true, .underline = true}},  // "+wu" style: bright underlined
      {0x87, {.blink = true}},
      {0xF0, {.reverse = true, .blink = true}},
  };
  for (Palette p : {Palette::kColours16, Palette::kColours8, Palette::kMonochrome})
    for (const auto& c : cases) EXPECT_EQ(pc::colours::look_for(c.attr, p, true), c.look) << std::hex << int(c.attr);
}

TEST(NarrowGlyph, FramesUseTheLineDrawingSetOthersAPlainStandIn) {
  struct Case {
    uint8_t byte;
    char line_drawing;
    char ascii;
  } const cases[] = {
      {0xC9, 'l', '+'}, {0xBB, 'k', '+'}, {0xC8, 'm', '+'}, {0xBC, 'j', '+'}, {0xCD, 'q', '='},
      {0xBA, 'x', '|'}, {0xDA, 'l', '+'}, {0xC4, 'q', '-'}, {0xB3, 'x', '|'}, {0xD9, 'j', '+'},
      {0xCC, 't', '+'}, {0xB9, 'u', '+'}, {0xD1, 'w', '+'}, {0xC5, 'n', '+'}, {0xDB, '0', '#'},
      {'A', 0, 'A'},    {' ', 0, ' '},    {0x00, 0, ' '},   {0xFF, 0, ' '},   {0x82, 0, 'e'},
      {0x9A, 0, 'U'},   {0xA5, 0, 'N'},   {0x01, 0, '?'},
  };
  for (const auto& c : cases) {
    const auto g = pc::colours::narrow_glyph(c.byte);
    EXPECT_EQ(g.line_drawing, c.line_drawing) << std::hex << int(c.byte);
    EXPECT_EQ(g.ascii, c.ascii) << std::hex << int(c.byte);
  }
}

}  // namespace
