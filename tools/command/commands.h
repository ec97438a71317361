// The command processor's command lines: redirections taken out, then an internal command
// (COPY, DEL/ERASE, REN/RENAME, DIR, ECHO, CD/CHDIR, TYPE, EXIT, a drive change "A:") or an
// external program found in the current directory and then on the DOS PATH (.COM, .EXE, or a
// host executable of that name). No chaining of commands exists, as on DOS.
#pragma once

#include <string>

namespace command {

// Runs one command line; returns its exit code (an external program's, 0 for internal
// commands, 1 for "Bad command or file name" and failed redirections). `exit_requested` is
// set by EXIT.
int run_line(const std::string& line, bool& exit_requested);

// The prompt: current drive and directory and ">".
std::string prompt();

}  // namespace command
