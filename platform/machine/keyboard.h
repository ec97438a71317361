// The BIOS keyboard: the type-ahead buffer at 0040:001E (15 keystrokes of a character code
// in the low byte and a scan code in the high byte) and the shift flags at 0040:0017.
#pragma once

#include <cstdint>

#include "platform/machine/machine.h"

namespace pc {

class Keyboard {
 public:
  explicit Keyboard(Machine& m) : m_(m) {}

  // Stores a keystroke; false (and nothing stored) when the buffer is full.
  bool push(uint16_t keystroke);
  bool has_key() const;
  uint16_t peek() const;  // 0 when empty
  uint16_t pop();         // 0 when empty
  void flush();
  int count() const;

  uint8_t shift_flags() const;
  void set_shift_flags(uint8_t flags);

 private:
  Machine& m_;
};

}  // namespace pc
