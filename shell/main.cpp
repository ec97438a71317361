// The catalogue program on the host: boots the small PC on the terminal, runs the program and,
// however it ends (leaving from the menu, a fatal error, SIGTERM or SIGHUP), closes every table
// and file in order, gives the terminal back and exits with the program's code.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal/console.h"
#include "platform/terminal/cp437.h"
#include "platform/dos/int21.h"
#include "platform/host_program.h"
#include "platform/terminal/host_signals.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "shell/catshell.h"
#include "shell/command_line.h"

namespace {

// The screen as text, without the blank rows at its foot. On the PC a program that ends on a
// failure leaves its message on the screen; the terminal drops the program's screen when it is
// given back, so the rows are written out again after that.
std::string final_screen() {
  if (!pc::booted()) return "";
  const pc::Video& video = pc::the().video();
  std::string text;
  int last = -1;
  std::string rows[pc::kRows];
  for (int r = 0; r < pc::kRows; ++r) {
    std::string bytes;
    for (int c = 0; c < pc::kCols; ++c) bytes += char(video.char_at(r, c));
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.pop_back();
    if (!bytes.empty()) last = r;
    rows[r] = pc::cp437::to_utf8(bytes);
  }
  for (int r = 0; r <= last; ++r) text += rows[r] + "\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version answer before anything of the program or the terminal is touched.
  if (const auto code = shell::host_option(argc, argv, stdout, stderr)) return *code;
  int exit_code = 0;
  int host_signal = 0;
  try {
    // The demo collection's archives lie in CDROM beside the program: that folder is drive Z:
    // unless the user set PC_DRIVE_Z; a program folder DOS cannot name from the host root
    // becomes drive C: itself (see pc::set_default_drives).
    pc::boot_host(shell::kProgramName, argc, argv);
    // DOS "end program" (4Ch) in the program itself ends it in order, closing every file.
    pc::set_program_end_handler([](int code) { rt::end_program(code); });
    shell::ERRORSYS();
    shell::CATSHELL();
  } catch (const rt::ProgramEnd& end) {
    host_signal = end.host_signal;
    exit_code = rt::close_everything(end.exit_code);
  } catch (const pc::BadSetting& bad) {
    // Nothing of the program has run: the terminal is given back and no file was touched.
    pc::shutdown();
    std::fprintf(stderr, "%s: %s\n", shell::kProgramName, bad.what());
    return 2;
  } catch (const pc::HostHangup& hangup) {
    host_signal = hangup.signal;
    exit_code = rt::close_everything(128 + hangup.signal);
  }
  const std::string screen = exit_code != 0 && host_signal == 0 ? final_screen() : "";
  pc::shutdown();
  if (!screen.empty()) std::fputs(screen.c_str(), stdout);
  if (host_signal != 0) pc::end_by_signal(host_signal);
  return exit_code;
}
