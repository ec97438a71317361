// The registers an interrupt or far call of the small PC takes and gives back: the general
// registers, the data and extra segments, and the carry flag (set on failure by DOS and most
// drivers). Handlers read their arguments here and write their results here, as on the PC.
#pragma once

#include <cstdint>

namespace pc {

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  bool carry = false;
  bool zero = false;

  uint8_t al() const { return uint8_t(ax); }
  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
};

}  // namespace pc
