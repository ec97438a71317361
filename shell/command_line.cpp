/*
 * Decides whether the host arguments ask for a host answer instead of a run, before the small PC
 * boots. host_option scans the arguments in order and returns at the first one it recognises, so
 * "--version --help" prints only the version. Arguments that do not start with "--" are left for
 * the DOS program.
 */
#include "shell/command_line.h"

#include <cstring>

namespace shell {

namespace {

constexpr const char* kVersion = "catshell 1.0 (TrueType font catalogue)\n";

constexpr const char* kUsage =
    "Usage: catshell [/M]\n"
    "       catshell --help | --version\n"
    "\n"
    "The TrueType font catalogue on a small PC of its own. Start it in the collection's folder\n"
    "(the catalogue TRUETYPE.DBF with TRUETYPE.DBT, and DBTYPES.DBF).\n"
    "\n"
    "  /M          monochrome colour scheme (any argument starting with /M or /m)\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "From the source folder:\n"
    "  make run    install what is missing, build, write the demo collection, start the program\n"
    "  make test   install what is missing, build and run every test\n"
    "\n"
    "Settings (environment variables):\n"
    "  PC_DRIVE_<L>  host folder that is drive <L>: (C: is the host root; Z: the folder CDROM\n"
    "                beside the program when there is one)\n"
    "  PC_PRINT      print command that receives what is written to PRN (default lp)\n"
    "  COMSPEC       command processor handed to DOS programs\n"
    "  TERM, LANG    terminal type and locale: colours and line drawing follow them\n"
    "The README tells every setting of the small PC.\n";

}  // namespace

std::optional<int> host_option(int argc, char** argv, std::FILE* out, std::FILE* err) {
  // Index 0 is the program's own path, so the scan starts at 1.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0) {
      std::fputs(kUsage, out);
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::fputs(kVersion, out);
      return 0;
    }
    // DOS arguments begin with "/" or are words; only "--" options are the host's, and one
    // this program does not know is a mistake worth telling rather than a DOS argument.
    if (std::strncmp(arg, "--", 2) == 0) {
      // A bare "--" also lands here, since the prefix test matches it. Exit code 2 sets a usage
      // mistake apart from the 0 of the answers above.
      std::fprintf(err, "catshell: unknown option %s\nTry 'catshell --help'.\n", arg);
      return 2;
    }
  }
  // No host option was found, so main goes on to boot and run the program.
  return std::nullopt;
}

}  // namespace shell
