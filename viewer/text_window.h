// The text window: shows a text file in a window of the screen and moves through it with the
// keyboard until an exit key. It writes straight into the text screen's video memory (the
// characters of the window, the attributes painted once and for the bar row around each key)
// and reads keystrokes from the BIOS keyboard, outside the run-time's screen services.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/text_file.h"

namespace viewer {

struct WindowSettings {
  int top = 0;     // first screen row of the window
  int left = 0;    // first screen column
  int bottom = 23; // last screen row
  int right = 79;  // last screen column
  int start_line = 1;          // window line (from 1) on which the bar starts
  uint8_t text_attr = 0x17;    // colour of the window
  uint8_t bar_attr = 0x1F;     // colour of the highlight bar
  std::string exit_keys = "\x1b";  // every character of it ends the viewer
  bool no_bar = false;         // no highlight bar: Up and Down always scroll
  int column_step = 1;         // columns moved by Left and Right
  int line_limit = 255;        // longest line length shown (at most 255)
};

// Runs the window over `file` until an exit key; returns the key that ended it as a one-byte
// text, or "" for an extended key the window does not know. A window that does not lie on the
// screen shows nothing and returns "" at once.
std::string run_text_window(TextFile& file, const WindowSettings& settings);

}  // namespace viewer
