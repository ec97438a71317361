#include "platform/machine/bios.h"

#include "platform/machine/bios_data.h"
#include "platform/machine/keys.h"
#include "platform/pc.h"

namespace pc {

namespace {

// Attribute controller registers as a VGA sets them for colour text: the 16 palette
// registers, then the mode control register (10h; bit 3 = blink) and the rest.
struct AttributeRegisters {
  uint8_t r[0x15] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
};

void video_service(PC& pc, AttributeRegisters& attrs, Regs& r) {
  Video& v = pc.video();
  Machine& m = pc.machine();
  switch (r.ah()) {
    case 0x00:
      v.set_mode(r.al() & 0x7F);
      break;
    case 0x01:
      v.set_cursor_shape(r.ch(), r.cl());
      break;
    case 0x02:
      v.set_cursor(r.dh(), r.dl());
      break;
    case 0x03:
      r.dx = uint16_t((v.cursor_row() << 8) | v.cursor_col());
      r.cx = v.cursor_shape();
      break;
    case 0x05:
      m.poke8(bda::kSegment, bda::kActivePage, uint8_t(r.al() & 7));
      break;
    case 0x06:
      v.scroll_up(r.ch(), r.cl(), r.dh(), r.dl(), r.al(), r.bh());
      break;
    case 0x07:
      v.scroll_down(r.ch(), r.cl(), r.dh(), r.dl(), r.al(), r.bh());
      break;
    case 0x08:
      r.ax = uint16_t((v.attr_at(v.cursor_row(), v.cursor_col()) << 8) | v.char_at(v.cursor_row(), v.cursor_col()));
      break;
    case 0x09:
      for (int i = 0, row = v.cursor_row(), col = v.cursor_col(); i < r.cx && col + i < kCols; ++i)
        v.put(row, col + i, r.al(), r.bl());
      break;
    case 0x0E:
      v.tty(r.al());
      break;
    case 0x0F:
      r.set_al(uint8_t(v.mode()));
      r.set_ah(uint8_t(m.peek16(bda::kSegment, bda::kColumns)));
      r.set_bh(m.peek8(bda::kSegment, bda::kActivePage));
      break;
    case 0x10:
      if (r.al() == 0x03) {
        // Blink (BL = 1) or bright backgrounds (BL = 0): bit 3 of the mode control register.
        attrs.r[0x10] = uint8_t((attrs.r[0x10] & ~0x08) | (r.bl() ? 0x08 : 0));
      } else if (r.al() == 0x07 && r.bl() < sizeof attrs.r) {
        r.set_bh(attrs.r[r.bl()]);
      }
      break;
    case 0x11:
      if (r.al() == 0x30) {
        r.cx = 16;  // bytes per character of the 8 x 16 font
        r.set_dl(uint8_t(m.peek8(bda::kSegment, bda::kRows)));
        r.es = 0xC000;
        r.bp = 0;
      }
      break;
    case 0x1A:
      if (r.al() == 0x00) {
        r.set_al(0x1A);
        r.bx = v.colour() ? 0x0008 : 0x0007;  // VGA with a colour (or monochrome) display
      }
      break;
    default:
      break;
  }
}

void keyboard_service(PC& pc, Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      r.ax = pc.read_key(-1);
      break;
    case 0x01:
    case 0x11: {
      const bool ready = pc.key_ready();
      r.zero = !ready;
      if (ready) r.ax = pc.keyboard().peek();
      break;
    }
    case 0x02:
      r.set_al(pc.keyboard().shift_flags());
      break;
    default:
      break;
  }
}

}  // namespace

void install_bios(PC& pc) {
  Interrupts& ints = pc.interrupts();
  Machine& m = pc.machine();
  auto attrs = std::make_shared<AttributeRegisters>();

  const uint32_t video = ints.bios_address();
  ints.place(video, [&pc, attrs](Regs& r) { video_service(pc, *attrs, r); });
  const uint32_t keyboard = ints.bios_address();
  ints.place(keyboard, [&pc](Regs& r) { keyboard_service(pc, r); });
  // The keyboard's hardware interrupt: the key the controller holds goes into the buffer.
  const uint32_t hardware = ints.bios_address();
  ints.place(hardware, [&pc](Regs&) {
    pc.keyboard().push(pc.latched_keystroke());
    pc.interrupts().out(0x20, 0x20);
  });
  // The multiplex interrupt: nothing installed answers AL = 0.
  const uint32_t multiplex = ints.bios_address();
  ints.place(multiplex, [](Regs&) {});

  const bool fresh = !pc.is_child();
  if (fresh) {
    m.set_vector(0x10, far_seg(video), far_off(video));
    m.set_vector(0x16, far_seg(keyboard), far_off(keyboard));
    m.set_vector(0x09, far_seg(hardware), far_off(hardware));
    m.set_vector(0x2F, far_seg(multiplex), far_off(multiplex));
  }
}

}  // namespace pc
