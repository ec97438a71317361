// The catalogue program on the host: boots the small PC on the terminal, runs the program and,
// however it ends (leaving from the menu, a fatal error, SIGTERM or SIGHUP), closes every table
// and file in order, gives the terminal back and exits with the program's code.
#include <cstdlib>

#include "platform/console.h"
#include "platform/host_program.h"
#include "platform/host_signals.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "shell/catshell.h"
#include "shell/host_boot.h"

int main(int argc, char** argv) {
  // The demo collection's archives lie in CDROM beside the program: that folder is drive Z:
  // unless the user set PC_DRIVE_Z. Set in the process environment, so that the DOS tools the
  // program runs see the same drive.
  const std::string program = pc::resolve_program_path(argc > 0 ? argv[0] : nullptr);
  const std::string cdrom = shell::default_cdrom_folder(program, std::getenv("PC_DRIVE_Z"));
  if (!cdrom.empty()) setenv("PC_DRIVE_Z", cdrom.c_str(), 1);
  // A program folder DOS cannot name from the host root becomes drive C: itself.
  const std::string system = shell::default_system_folder(program, std::getenv("PC_DRIVE_C"));
  if (!system.empty()) setenv("PC_DRIVE_C", system.c_str(), 1);

  int exit_code = 0;
  int host_signal = 0;
  try {
    pc::boot_host(argc, argv);
    shell::ERRORSYS();
    shell::CATSHELL();
  } catch (const rt::ProgramEnd& end) {
    host_signal = end.host_signal;
    exit_code = rt::close_everything(end.exit_code);
  } catch (const pc::HostHangup& hangup) {
    host_signal = hangup.signal;
    exit_code = rt::close_everything(128 + hangup.signal);
  }
  pc::shutdown();
  if (host_signal != 0) pc::end_by_signal(host_signal);
  return exit_code;
}
