// The program as the host started it, and booting the small PC on the host terminal.
#pragma once

#include <string>

#include "platform/pc.h"

namespace pc {

// The program's path from argv[0]: as typed when it holds a '/', else the first executable
// of that name on the host PATH (an empty PATH entry is the current directory); made
// absolute against the current directory, "." and ".." taken out by the text alone.
// Symbolic links are kept, so a link to the program inside a collection folder counts as
// the program being there. An empty or missing argv[0] gives "".
std::string resolve_program_path(const char* argv0);
// The same against a given PATH value and current directory (for tests).
std::string resolve_program_path(const char* argv0, const std::string& path_value, const std::string& cwd);

// Exit code of the program when it cannot use the terminal it was started on.
inline constexpr int kTerminalUnusableExit = 2;

// Boots the PC for the real program, named `program_name`: resolves argv[0], sets the
// collection's default drives (set_default_drives), installs the host signal handlers, starts
// the terminal console and boots with argv[1..] as arguments. video_mode 3 or 7; 0 chooses
// from the terminal (7 when it has no colours). When the terminal cannot be used (see
// TerminalUnusable) it writes one line saying why on standard error and ends the process with
// kTerminalUnusableExit, before any of the program's files is opened.
PC& boot_host(const std::string& program_name, int argc, char** argv, int video_mode = 0);

}  // namespace pc
