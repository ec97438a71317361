// A DOS program for the tests of child processes: it attaches to the small PC that started
// it and does what its command tail says, one action after another:
//   poke SEG OFF BYTE   writes a byte into the PC's memory (hexadecimal numbers)
//   vector N SEG OFF    sets interrupt vector N through DOS (25h)
//   print TEXT          writes TEXT and CR LF to its output
//   cd PATH             changes the DOS directory (3Bh)
//   echo N              reads N bytes typed and writes them back as "got:" and the bytes
//   wait                waits for ever (until it is ended)
//   garbage             writes every byte value to its output
//   crash               dies of a signal
//   exit N              ends with exit code N (decimal)
// Without the small PC around it (started from a host shell) it says so and exits with 3.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/process.h"
#include "platform/machine/interrupts.h"
#include "platform/pc.h"

PC_TOOL_NEED(8);

namespace {
unsigned hex(const char* s) { return unsigned(std::strtoul(s, nullptr, 16)); }

void dos_call(pc::Regs& r) { pc::the().interrupts().interrupt(0x21, r); }
}  // namespace

int main(int argc, char** argv) {
  if (!pc::boot_as_child()) {
    std::fprintf(stderr, "child: not started by the small PC\n");
    return 3;
  }
  pc::Machine& m = pc::the().machine();
  for (int i = 1; i < argc; ++i) {
    const std::string what = argv[i];
    if (what == "poke" && i + 3 < argc) {
      m.poke8(uint16_t(hex(argv[i + 1])), uint16_t(hex(argv[i + 2])), uint8_t(hex(argv[i + 3])));
      i += 3;
    } else if (what == "vector" && i + 3 < argc) {
      pc::Regs r;
      r.ax = uint16_t(0x2500 | (hex(argv[i + 1]) & 0xFF));
      r.ds = uint16_t(hex(argv[i + 2]));
      r.dx = uint16_t(hex(argv[i + 3]));
      dos_call(r);
      i += 3;
    } else if (what == "print" && i + 1 < argc) {
      std::printf("%s\r\n", argv[++i]);
    } else if (what == "cd" && i + 1 < argc) {
      const std::string path = argv[++i];
      for (size_t k = 0; k <= path.size(); ++k) m.poke8(0x9000, uint16_t(k), k < path.size() ? uint8_t(path[k]) : 0);
      pc::Regs r;
      r.ax = 0x3B00;
      r.ds = 0x9000;
      r.dx = 0;
      dos_call(r);
    } else if (what == "echo" && i + 1 < argc) {
      const int n = std::atoi(argv[++i]);
      std::string got;
      while (int(got.size()) < n) {
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) != 1) break;
        got += c;
      }
      std::printf("got:%s\r\n", got.c_str());
    } else if (what == "wait") {
      for (;;) ::pause();
    } else if (what == "garbage") {
      for (int c = 0; c < 256; ++c) std::putchar(c);
    } else if (what == "crash") {
      std::fflush(stdout);
      std::raise(SIGSEGV);
    } else if (what == "exit" && i + 1 < argc) {
      pc::end_child(std::atoi(argv[++i]));
    }
  }
  pc::end_child(0);
}
