/*
 * Turns colour texts into attribute bytes and keeps the settings in force. Each comma-separated
 * part is read as foreground and background letters and folded into one PC text attribute:
 * background in bits 4 to 6, foreground in bits 0 to 2, bright in bit 3 and blink in bit 7. The
 * result is stored in its slot of the shared screen state, and set_colour also hands the standard
 * colour to the PC.
 */
#include "runtime/screen/colour.h"

#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/pc.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/screen_state.h"

namespace rt {

namespace {

// The colour bits of the letters in one half of a pair; `bright`/`blink`/`underline`/
// `inverse`/`blank` collect the modifiers met on the way.
struct Letters {
  uint8_t bits = 0;
  bool bright = false, blink = false, underline = false, inverse = false, blank = false;
};

// Letters combine by OR, so "GR" gives 6, repeating a letter changes nothing, and N adds no bit.
void read_letters(std::string_view text, Letters& out) {
  for (char c : text) {
    switch (pc::names::upper(c)) {
      case 'N': break;
      case 'B': out.bits |= 1; break;
      case 'G': out.bits |= 2; break;
      case 'R': out.bits |= 4; break;
      case 'W': out.bits |= 7; break;
      case '+': out.bright = true; break;
      case '*': out.blink = true; break;
      case 'U': out.underline = true; break;
      case 'I': out.inverse = true; break;
      case 'X': out.blank = true; break;
      default: break;  // blanks and anything else
    }
  }
}

std::vector<std::string_view> split_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // An empty piece between commas, or after a trailing comma, still takes its position, so
    // "w/b,,r" leaves the enhanced slot alone.
    parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

bool blank_text(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t') return false;
  return true;
}

}  // namespace

uint8_t colour_pair_attribute(std::string_view pair) {
  size_t slash = pair.find('/');
  Letters fore, back;
  read_letters(pair.substr(0, slash), fore);
  if (slash != std::string_view::npos) read_letters(pair.substr(slash + 1), back);
  const bool bright = fore.bright || back.bright;
  const bool blink = fore.blink || back.blink;
  uint8_t fg = fore.bits, bg = back.bits;
  // The modifiers override in this order: underline sets foreground 1, inverse then sets black on
  // white, and blank comes last with black on black. So "ux" gives black on black.
  if (fore.underline) fg = 1;
  if (fore.inverse || back.inverse) { fg = 0; bg = 7; }
  if (fore.blank || back.blank) { fg = 0; bg = 0; }
  // Example "+gr/b": foreground 6 and background 1 give (1<<4)|6 = 16h, and bright adds 08h for
  // 1Eh.
  uint8_t attr = uint8_t((bg & 7) << 4 | (fg & 7));
  if (bright) attr |= 0x08;
  if (blink) attr |= 0x80;
  return attr;
}

void apply_colour_text(std::string_view text, ColourSettings& settings) {
  if (blank_text(text)) {
    settings = ColourSettings{};
    return;
  }
  uint8_t* slots[5] = {&settings.standard, &settings.enhanced, &settings.border, &settings.background,
                       &settings.unselected};
  std::vector<std::string_view> parts = split_parts(text);
  bool enhanced_given = false, unselected_given = false;
  // Parts past the fifth are ignored.
  for (size_t i = 0; i < parts.size() && i < 5; ++i) {
    if (blank_text(parts[i])) continue;
    *slots[i] = colour_pair_attribute(parts[i]);
    if (i == 1) enhanced_given = true;
    if (i == 4) unselected_given = true;
  }
  // Only an enhanced colour given in this same text is copied to the unselected colour.
  if (enhanced_given && !unselected_given) settings.unselected = settings.enhanced;
}

const ColourSettings& colours() { return screen_state().colours; }

void set_colour(std::string_view text, std::source_location loc) {
  note_line(loc);
  apply_colour_text(text, screen_state().colours);
  // DOS programs run from here write in the standard colour, as on the PC.
  pc::the().set_text_attribute(screen_state().colours.standard);
}

bool is_colour() { return pc::the().console().colour_display(); }

}  // namespace rt
