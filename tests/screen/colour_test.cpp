// Colour texts turned into attribute bytes.
#include <gtest/gtest.h>

#include "runtime/screen/colour.h"

namespace {

struct PairCase {
  const char* text;
  uint8_t attribute;
};

// Attribute byte: blink 80h, background in bits 4-6, bright 08h, foreground in bits 0-2, with
// the BIOS colour numbers black 0, blue 1, green 2, cyan 3, red 4, magenta 5, brown 6, white 7.
TEST(ColourPair, LettersAddUpAndModifiersApply) {
  const PairCase cases[] = {
      {"w/b", 0x17},     {"+gr/b", 0x1E},  {"n/w", 0x70},   {"w/n", 0x07},    {"+wu/n", 0x09},
      {"b/b", 0x11},     {"W/B", 0x17},    {"rg/b", 0x16},  {"w+/b", 0x1F},   {"*w/r", 0xC7},
      {"w/*r", 0xC7},    {"w/+n", 0x0F},   {"rb/g", 0x25},  {"bg/r", 0x43},   {" g r / b ", 0x16},
      {"i", 0x70},       {"+i", 0x78},     {"x", 0x00},     {"w/x", 0x00},    {"u", 0x01},
      {"w", 0x07},       {"/b", 0x10},     {"", 0x00},      {"n/n", 0x00},    {"+n/n", 0x08},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::colour_pair_attribute(c.text), c.attribute) << c.text;
}

struct TextCase {
  const char* text;
  rt::ColourSettings before;
  rt::ColourSettings after;
};

TEST(ColourText, PartsSetTheirColourAndLeaveTheOthers) {
  const rt::ColourSettings start;  // white on black, inverse, black, black, black
  const rt::ColourSettings blue{0x17, 0x1E, 0x01, 0x02, 0x03};
  const TextCase cases[] = {
      // Only the standard colour: input fields keep the inverse enhanced colour.
      {"w/b", start, {0x17, 0x70, 0x00, 0x00, 0x00}},
      // The unselected colour follows an enhanced colour given in the same text.
      {"w/n,n/w", blue, {0x07, 0x70, 0x01, 0x02, 0x70}},
      {",+w/r", blue, {0x17, 0x4F, 0x01, 0x02, 0x4F}},
      {"w/b,+gr/b,,,w/r", start, {0x17, 0x1E, 0x00, 0x00, 0x47}},
      // Empty and blank parts leave their colour.
      {"n/w, ,r/g", blue, {0x70, 0x1E, 0x24, 0x02, 0x03}},
      {",,,,n/g", blue, {0x17, 0x1E, 0x01, 0x02, 0x20}},
      // Parts beyond the fifth are ignored.
      {"w,w,w,w,w,r", blue, {0x07, 0x07, 0x07, 0x07, 0x07}},
      // The empty text restores the start colours.
      {"", blue, start},
      {"  ", blue, start},
  };
  for (const auto& c : cases) {
    rt::ColourSettings s = c.before;
    rt::apply_colour_text(c.text, s);
    EXPECT_EQ(s, c.after) << '"' << c.text << '"';
  }
}

}  // namespace
