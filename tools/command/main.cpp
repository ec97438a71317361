// COMMAND.COM of the small PC: the command processor named by COMSPEC. "/c LINE" runs one
// command line and ends with its exit code; without a tail it reads command lines at a
// prompt until EXIT. Started from a host shell inside a collection (DOS/COMMAND.COM /c dir A:)
// it works on the same drives as the program.
#include <cstdio>
#include <string>

#include "commands.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/process.h"
#include "platform/pc.h"

PC_TOOL_NEED(4);

int main(int argc, char** argv) {
  pc::boot_tool(argc > 0 ? argv[0] : "COMMAND.COM");
  const std::string tail = pc::tool_tail(argc, argv);
  const size_t start = tail.find_first_not_of(" \t");
  const std::string given = start == std::string::npos ? "" : tail.substr(start);
  bool exit_requested = false;
  if (given.size() >= 2 && given[0] == '/' && pc::names::upper(given[1]) == 'C') {
    const int code = command::run_line(given.substr(2), exit_requested);
    pc::end_child(code);
  }
  int code = 0;
  bool after_cr = false;  // a line ended by CR: a LF right after it belongs to that line end
  for (;;) {
    std::fputs(("\r\n" + command::prompt()).c_str(), stdout);
    std::fflush(stdout);
    std::string line;
    int c;
    bool any = false;
    while ((c = std::getchar()) != EOF) {
      if (c == '\n' && after_cr && !any) {
        after_cr = false;
        continue;
      }
      if (c == '\r' || c == '\n') break;
      any = true;
      line += char(c);
    }
    after_cr = c == '\r';
    any = any || c == '\r' || c == '\n';
    if (c == EOF && !any) break;
    std::fputs("\r\n", stdout);
    code = command::run_line(line, exit_requested);
    if (exit_requested) break;
  }
  pc::end_child(code);
}
