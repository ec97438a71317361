// The console on the host terminal (ncursesw): draws the video page with code page 437
// glyphs and PC colours, decodes the terminal's key sequences into BIOS keystrokes, and
// always gives the terminal back in its normal state.
#pragma once

#include <memory>

#include "platform/console.h"

namespace pc {

// Starts curses on the controlling terminal. `monochrome` asks for the monochrome attributes
// (mode 7) even on a colour terminal.
std::unique_ptr<Console> make_terminal_console();
// True when the terminal shows colours (decides between modes 3 and 7).
bool terminal_has_colours();

}  // namespace pc
