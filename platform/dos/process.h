// Running a DOS command line in a child process of the small PC.
//
// The command processor named by COMSPEC is started with the command tail "/c <line>". Until
// the small PC carries child processes, the call is routed through a hook that the process
// piece (or a test) installs; without one, the command processor cannot be started.
#pragma once

#include <string>

namespace pc {

// Returns the child's exit code, or -1 when the command processor could not be started.
int run_command(const std::string& dos_command_line);

using RunCommandHook = int (*)(const std::string& dos_command_line);
// Installs the routine that runs command lines (nullptr: none, every run fails).
void set_run_command_hook(RunCommandHook hook);

}  // namespace pc
