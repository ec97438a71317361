// The console on the host terminal (ncursesw): draws the video page with code page 437
// glyphs and PC colours, decodes the terminal's key sequences into BIOS keystrokes, and
// always gives the terminal back in its normal state.
//
// Monochrome attributes are used in video mode 7 and on a terminal without colours. A
// terminal smaller than 80 x 25 shows kEnlargeMessage instead of the screen until it is
// large enough; a larger one shows the screen at the top left.
#pragma once

#include <memory>

#include "platform/console.h"

namespace pc {

inline constexpr const char kEnlargeMessage[] = "Please enlarge the terminal to 80 x 25";

// Starts curses on the controlling terminal (standard input and output); throws
// std::runtime_error when the terminal cannot be used.
std::unique_ptr<Console> make_terminal_console();
// True when the terminal shows colours (decides between modes 3 and 7): curses reports
// colours and at least eight of them. Asks the running terminal console when there is one.
bool terminal_has_colours();

}  // namespace pc
