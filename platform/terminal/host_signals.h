// The host's signals, and giving the terminal back on every way out.
//
// SIGTERM, SIGHUP, SIGINT and SIGQUIT ask for an orderly end: a flag is set and the next (or
// the current) key read throws pc::HostHangup, so the program unwinds through main and
// closes its files. A second such signal while the first is still pending ends the program
// at once, like a crash signal.
//
// SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL: the terminal modes saved before curses
// started are written back (and a short reset text leaves the alternate screen and shows the
// cursor), then the signal is raised again with its default action.
#pragma once

#include <string>

namespace pc {

// Installs the handlers and an atexit hook (idempotent).
void install_host_signals();

// True once an orderly end was asked for; the signal's number, or 0.
bool host_end_requested();
int host_end_signal();
// Asks for an orderly end from inside the program (also used when the terminal hangs up).
void request_host_end(int signal_number);
void clear_host_end();

// The terminal to give back: its modes are saved now (call before curses changes them).
void remember_terminal(int fd);
// `reset_text` is written to it before the modes on a crash; `orderly_restore` (may be null)
// runs at normal exit and may use curses.
void set_terminal_reset(const std::string& reset_text, void (*orderly_restore)());
void forget_terminal();

// Ends the process by this signal with its default action (for main after an orderly end).
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace pc
