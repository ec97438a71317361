// The console on the host terminal (ncursesw): draws the video page with code page 437
// glyphs and PC colours, decodes the terminal's key sequences into BIOS keystrokes, and
// always gives the terminal back in its normal state.
//
// Monochrome attributes are used in video mode 7 and on a terminal without colours. A
// terminal smaller than 80 x 25 shows kEnlargeMessage instead of the screen until it is
// large enough (keys typed meanwhile are dropped: they would act on a screen nobody sees); a
// larger one shows the screen at the top left.
//
// Changes to video memory reach the terminal within a few tens of milliseconds whatever the
// program is doing, as on a PC, not only when it reads keys.
#pragma once

#include <memory>
#include <stdexcept>

#include "platform/terminal/console.h"

namespace pc {

inline constexpr const char kEnlargeMessage[] = "Please enlarge the terminal to 80 x 25";

// The program cannot show its screen: standard input or output is not a terminal, or TERM
// names a terminal without cursor addressing (or none known). Nothing has been written to
// the terminal and its modes are as they were; what() is one line for the user.
struct TerminalUnusable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Starts curses on the controlling terminal (standard input and output); throws
// TerminalUnusable when the terminal cannot be used.
std::unique_ptr<Console> make_terminal_console();
// True when the terminal shows colours (decides between modes 3 and 7): curses reports
// colours and at least eight of them. Asks the running terminal console when there is one.
bool terminal_has_colours();

}  // namespace pc
