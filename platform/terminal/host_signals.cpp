/*
 * Keeps what is needed to give the terminal back in static storage that signal handlers can read.
 * remember_terminal saves the modes and clears the reset data, so it must come before
 * set_terminal_reset. Orderly signals only record their number for the program to poll. Crash
 * signals, and a repeated orderly one, write the reset text and modes back and raise the signal
 * again. The atexit hook does the same restore at normal exit, after first running the
 * curses-level callback.
 */
#include "platform/terminal/host_signals.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

constexpr int kOrderlySignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Holds the number of the first orderly signal; zero means none is pending.
volatile std::sig_atomic_t g_end_signal = 0;

// What the handlers need, kept in plain storage: a handler may only make system calls.
struct SavedTerminal {
  std::atomic<bool> valid{false};
  int fd = -1;
  termios modes{};
  char reset_text[256] = {};
  size_t reset_length = 0;
  void (*orderly_restore)() = nullptr;
};
SavedTerminal g_terminal;

void restore_terminal_from_handler() {
  if (!g_terminal.valid.load()) return;
  if (g_terminal.reset_length > 0) {
    ssize_t ignored = ::write(g_terminal.fd, g_terminal.reset_text, g_terminal.reset_length);
    (void)ignored;
  }
  ::tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.modes);
}

void on_crash(int sig) {
  restore_terminal_from_handler();
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered with the default action once this handler returns
}

void on_orderly(int sig) {
  if (g_end_signal != 0) {  // asked twice: the program does not listen, end it now
    on_crash(sig);
    return;
  }
  g_end_signal = sig;
}

void at_exit() {
  if (!g_terminal.valid.load()) return;
  if (g_terminal.orderly_restore) g_terminal.orderly_restore();
  restore_terminal_from_handler();
}

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting read returns so the flag is seen at once
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_host_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kOrderlySignals) set_handler(sig, on_orderly);
  for (int sig : kCrashSignals) set_handler(sig, on_crash);
  std::atexit(at_exit);
}

bool host_end_requested() { return g_end_signal != 0; }
int host_end_signal() { return g_end_signal; }
void request_host_end(int signal_number) {
  if (g_end_signal == 0) g_end_signal = signal_number;
}
void clear_host_end() { g_end_signal = 0; }

void remember_terminal(int fd) {
  // Invalid while the fields change, so a handler arriving now restores nothing; any earlier reset
  // text and callback are dropped.
  g_terminal.valid.store(false);
  g_terminal.reset_length = 0;
  g_terminal.orderly_restore = nullptr;
  if (::tcgetattr(fd, &g_terminal.modes) != 0) return;  // not a terminal: nothing to give back
  g_terminal.fd = fd;
  g_terminal.valid.store(true);
}

void set_terminal_reset(const std::string& reset_text, void (*orderly_restore)()) {
  // Hidden from handlers while the text is copied, then the earlier validity returns; text beyond
  // 256 bytes is cut off.
  const bool was_valid = g_terminal.valid.exchange(false);
  g_terminal.reset_length = std::min(reset_text.size(), sizeof g_terminal.reset_text);
  std::memcpy(g_terminal.reset_text, reset_text.data(), g_terminal.reset_length);
  g_terminal.orderly_restore = orderly_restore;
  g_terminal.valid.store(was_valid);
}

void forget_terminal() { g_terminal.valid.store(false); }

void end_by_signal(int signal_number) {
  restore_terminal_from_handler();
  // A number that no signal can have cannot be raised, so the process exits with status 1.
  if (signal_number <= 0 || signal_number >= NSIG) std::_Exit(1);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  // Reached only if the default action did not end the process, giving status 128 plus the signal
  // number.
  std::_Exit(128 + signal_number);
}

}  // namespace pc
