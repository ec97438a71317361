// Colour settings: five attribute bytes (standard, enhanced, border, background, unselected)
// set from colour texts such as "w/b", "+gr/b", "n/w" or "+wu/n".
//
// Colour text: up to five comma-separated parts in the order standard, enhanced, border,
// background, unselected. A part is a foreground, optionally followed by "/" and a background.
// A colour is a set of letters in any case and order: N black, B blue, G green, R red, W white
// (letters add up: G+R brown, B+G cyan, R+B magenta). "+" makes the foreground bright and "*"
// makes it blink, also when written in the background part. "U" is underline (foreground 1,
// which a monochrome adapter shows underlined), "I" inverse (black on white), "X" blank
// (black on black). Blanks and other characters are ignored. A missing or empty part leaves
// that colour as it was; the unselected colour, when not given, takes the enhanced colour of
// the same text. The empty text restores the start colours.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

namespace rt {

struct ColourSettings {
  uint8_t standard = 0x07;    // white on black
  uint8_t enhanced = 0x70;    // inverse
  uint8_t border = 0x00;
  uint8_t background = 0x00;
  uint8_t unselected = 0x00;
  bool operator==(const ColourSettings&) const = default;
};

// The attribute byte of one colour pair ("+gr/b" -> 0x1E).
uint8_t colour_pair_attribute(std::string_view pair);
// Applies a colour text to `settings` as described above.
void apply_colour_text(std::string_view text, ColourSettings& settings);

// The colours in force, and the set-colour operation on them.
const ColourSettings& colours();
void set_colour(std::string_view text, std::source_location loc = std::source_location::current());
inline uint8_t standard_attribute() { return colours().standard; }
inline uint8_t enhanced_attribute() { return colours().enhanced; }

// True when the display shows colours (ISCOLOR()).
bool is_colour();

}  // namespace rt
