// The console of a DOS tool run by the small PC: its screen output goes to standard output
// (the parent writes it into video memory through BIOS teletype), its keys come from
// standard input. Nothing is drawn here.
#pragma once

#include <memory>

#include "platform/terminal/console.h"

namespace pc {

std::unique_ptr<Console> make_stdio_console();

}  // namespace pc
