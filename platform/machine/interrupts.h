// Interrupts and I/O ports of the small PC.
//
// Every BIOS, DOS and driver service is reached by an interrupt call that looks the vector up
// in the vector table (0000:0000) and runs the handler found at that far address. Handlers are
// C++ functions placed at far addresses: the small PC's own in its BIOS area (F000h), a
// program's (the command runner's keyboard hook, a test's) wherever that program places them.
// So a vector that a program, a driver or the command runner changes really changes what runs,
// and a handler that keeps the previous vector can pass a call on to it.
//
// A vector that names an address where no handler is placed returns at once, as an IRET does:
// a hook left behind by a program that has ended runs nothing.
//
// Ports: the 8259 interrupt controller's mask (21h) and end-of-interrupt (20h), the keyboard
// controller's data (60h) and control (61h) ports, as far as the command runner uses them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/machine/machine.h"
#include "platform/machine/regs.h"

namespace pc {

constexpr uint32_t far_ptr(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 16) | off; }
constexpr uint16_t far_seg(uint32_t far) { return uint16_t(far >> 16); }
constexpr uint16_t far_off(uint32_t far) { return uint16_t(far); }

using Handler = std::function<void(Regs&)>;

class Interrupts {
 public:
  explicit Interrupts(Machine& m) : m_(m) {}

  // Places `handler` at seg:off (replacing what was there).
  void place(uint32_t address, Handler handler);
  void remove(uint32_t address);
  bool placed(uint32_t address) const { return handlers_.count(address) != 0; }
  // A fresh far address in the BIOS area for one of the small PC's own handlers.
  uint32_t bios_address();

  // INT n: runs the handler that vector n names now.
  void interrupt(int n, Regs& r);
  // CALL FAR seg:off (a driver's entry point). False when nothing is placed there (the call
  // returns at once, registers unchanged).
  bool call(uint32_t address, Regs& r);

  // Ports.
  uint8_t in(uint16_t port) const;
  void out(uint16_t port, uint8_t value);
  // The scan code the keyboard controller holds for the key being handled (read at port 60h).
  void latch_scan_code(uint8_t scan) { port60_ = scan; }
  // How often the keyboard was acknowledged (bit 7 of port 61h raised and dropped) and
  // end-of-interrupt was sent (20h to port 20h): what a keyboard handler that consumes a key does.
  int keyboard_acknowledged() const { return acknowledged_; }
  int end_of_interrupts() const { return eois_; }

 private:
  Machine& m_;
  std::map<uint32_t, Handler> handlers_;
  uint16_t next_bios_offset_ = 0x1000;
  uint8_t mask_ = 0xB8;   // 8259 mask as a PC boots: timer, keyboard, cascade, COM1/COM2 enabled
  uint8_t port60_ = 0;
  uint8_t port61_ = 0x30;
  int acknowledged_ = 0;
  int eois_ = 0;
};

}  // namespace pc
