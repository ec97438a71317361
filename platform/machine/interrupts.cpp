#include "platform/machine/interrupts.h"

#include "platform/machine/memory_map.h"

namespace pc {

void Interrupts::place(uint32_t address, Handler handler) { handlers_[address] = std::move(handler); }

void Interrupts::remove(uint32_t address) { handlers_.erase(address); }

uint32_t Interrupts::bios_address() {
  const uint32_t address = far_ptr(layout::kBiosSegment, next_bios_offset_);
  next_bios_offset_ = uint16_t(next_bios_offset_ + 0x10);
  return address;
}

void Interrupts::interrupt(int n, Regs& r) { call(m_.vector(n & 0xFF), r); }

bool Interrupts::call(uint32_t address, Regs& r) {
  auto h = handlers_.find(address);
  if (h == handlers_.end()) return false;
  // A copy: the handler may place or remove handlers (its own among them) while it runs.
  const Handler handler = h->second;
  handler(r);
  return true;
}

uint8_t Interrupts::in(uint16_t port) const {
  switch (port) {
    case 0x21: return mask_;
    case 0x60: return port60_;
    case 0x61: return port61_;
    default: return 0xFF;
  }
}

void Interrupts::out(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20:
      if (value == 0x20) ++eois_;
      break;
    case 0x21: mask_ = value; break;
    case 0x61:
      // Raising and dropping bit 7 acknowledges the key to the keyboard controller.
      if ((port61_ & 0x80) && !(value & 0x80)) ++acknowledged_;
      port61_ = value;
      break;
    default: break;
  }
}

}  // namespace pc
