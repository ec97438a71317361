/*
 * Keeps the keystroke queue in the BIOS data area as a ring of words. Its head, tail and bounds
 * are read from segment 40h on every call, so programs that read or change those words directly
 * share the same queue with push, pop and the INT 16h services.
 */
#include "platform/machine/keyboard.h"

#include "platform/machine/bios_data.h"

namespace pc {

namespace {
uint16_t advance(const Machine& m, uint16_t at) {
  at = uint16_t(at + 2);
  if (at >= m.peek16(bda::kSegment, bda::kKbdBufEnd)) at = m.peek16(bda::kSegment, bda::kKbdBufStart);
  return at;
}
}  // namespace

bool Keyboard::push(uint16_t keystroke) {
  const uint16_t tail = m_.peek16(bda::kSegment, bda::kKbdTail);
  const uint16_t next = advance(m_, tail);
  // Full when advancing the tail would meet the head: the key is dropped and false returned.
  if (next == m_.peek16(bda::kSegment, bda::kKbdHead)) return false;
  m_.poke16(bda::kSegment, tail, keystroke);
  m_.poke16(bda::kSegment, bda::kKbdTail, next);
  return true;
}

bool Keyboard::has_key() const {
  return m_.peek16(bda::kSegment, bda::kKbdHead) != m_.peek16(bda::kSegment, bda::kKbdTail);
}

uint16_t Keyboard::peek() const {
  if (!has_key()) return 0;
  return m_.peek16(bda::kSegment, m_.peek16(bda::kSegment, bda::kKbdHead));
}

uint16_t Keyboard::pop() {
  if (!has_key()) return 0;
  const uint16_t head = m_.peek16(bda::kSegment, bda::kKbdHead);
  const uint16_t key = m_.peek16(bda::kSegment, head);
  m_.poke16(bda::kSegment, bda::kKbdHead, advance(m_, head));
  return key;
}

void Keyboard::flush() { m_.poke16(bda::kSegment, bda::kKbdHead, m_.peek16(bda::kSegment, bda::kKbdTail)); }

int Keyboard::count() const {
  const int head = m_.peek16(bda::kSegment, bda::kKbdHead);
  const int tail = m_.peek16(bda::kSegment, bda::kKbdTail);
  const int size = m_.peek16(bda::kSegment, bda::kKbdBufEnd) - m_.peek16(bda::kSegment, bda::kKbdBufStart);
  // Example: start 1Eh, end 3Eh (size 32), head 3Ah, tail 22h gives (22h - 3Ah + 32) % 32 = 8
  // bytes, which is 4 keys.
  return ((tail - head + size) % size) / 2;
}

uint8_t Keyboard::shift_flags() const { return m_.peek8(bda::kSegment, bda::kShiftFlags); }
void Keyboard::set_shift_flags(uint8_t flags) { m_.poke8(bda::kSegment, bda::kShiftFlags, flags); }

}  // namespace pc
