/*
 * Implements the driver objects that install_drivers builds from the settings and wires into the
 * interrupt table. Each driver keeps its own state in C++ containers and reaches the PC's memory
 * through the Machine it holds. Extended memory blocks are byte vectors that a move copies to and
 * from. Expanded memory pages are copied in and out of the D000h frame as they are mapped, and the
 * mouse state is copied into a program's buffer on save. INT 2Fh gets one combined handler that
 * answers extended memory and multiplex program calls and passes the rest on to the handler the
 * vector named before it.
 */
#include "platform/machine/drivers.h"

#include <algorithm>
#include <cstring>

#include "platform/machine/memory_map.h"
#include "platform/pc.h"

namespace pc {

namespace {

// A 32-bit field of a move structure: low word at off, high word at off + 2.
uint32_t get32(const Machine& m, uint16_t seg, uint16_t off) {
  return uint32_t(m.peek16(seg, off)) | (uint32_t(m.peek16(seg, uint16_t(off + 2))) << 16);
}

// The most handles each driver holds at once; allocation fails with A1h (extended) or 85h
// (expanded) at these counts.
constexpr unsigned kXmsHandles = 32;
constexpr unsigned kEmsHandles = 64;

}  // namespace

// ---- extended memory ---------------------------------------------------------------------

unsigned ExtendedMemory::free_kb() const {
  // Allocations are whole KB, so summing sizes / 1024 is exact. The min keeps the result at 0
  // rather than wrapping. Example: 1024 KB total with blocks of 256 and 512 KB leaves 256.
  unsigned used = 0;
  for (const auto& b : blocks_) used += unsigned(b.second.size() / 1024);
  return total_kb_ - std::min(used, total_kb_);
}

bool ExtendedMemory::locate(uint16_t handle, uint32_t offset, uint32_t length, uint8_t*& at) {
  // Example of the conventional form: offset 12340010h is 1234:0010, which is linear 12340h + 10h
  // = 12350h.
  if (handle == 0) {
    // Conventional memory: offset then segment; the whole move must stay inside the megabyte.
    const uint32_t linear_at = (uint32_t(offset >> 16) << 4) + (offset & 0xFFFF);
    // Summed in 64 bits so a large length cannot wrap past the 1 MB check.
    if (uint64_t(linear_at) + length > kMemorySize) return false;
    at = m_.ptr(0, 0) + linear_at;
    return true;
  }
  auto b = blocks_.find(handle);
  // A block's bytes run from 0 to its size. The sum is taken in 64 bits so offset plus length
  // cannot wrap.
  if (b == blocks_.end() || uint64_t(offset) + length > b->second.size()) return false;
  at = b->second.data() + offset;
  return true;
}

void ExtendedMemory::call(Regs& r) {
  // A failure leaves AX = 0 and the code in BL. Each check returns through it, so nothing after it
  // runs.
  auto fail = [&](uint8_t code) {
    r.ax = 0;
    r.set_bl(code);
  };
  switch (r.ah()) {
    case 0x00:
      r.ax = 0x0200;
      r.bx = 0x0270;
      r.dx = 0;
      break;
    case 0x08:
      // AX is a 16-bit register, so the KB count is clamped to FFFFh. BL = A0h tells the caller
      // nothing is free.
      r.ax = uint16_t(std::min(free_kb(), 0xFFFFu));
      r.dx = r.ax;
      r.set_bl(free_kb() ? 0 : 0xA0);
      break;
    case 0x09: {
      if (blocks_.size() >= kXmsHandles) return fail(0xA1);
      if (r.dx > free_kb()) return fail(0xA0);
      while (blocks_.count(next_handle_) || next_handle_ == 0) ++next_handle_;
      // Zero-filled and sized in bytes: DX = 64 gives 65536 bytes.
      blocks_[next_handle_].assign(size_t(r.dx) * 1024, 0);
      r.ax = 1;
      r.dx = next_handle_++;
      break;
    }
    case 0x0A:
      if (!blocks_.erase(r.dx)) return fail(0xA2);
      r.ax = 1;
      break;
    case 0x0B: {
      const uint32_t length = get32(m_, r.ds, r.si);
      const uint16_t src_handle = m_.peek16(r.ds, uint16_t(r.si + 4));
      const uint32_t src_offset = get32(m_, r.ds, uint16_t(r.si + 6));
      const uint16_t dst_handle = m_.peek16(r.ds, uint16_t(r.si + 10));
      const uint32_t dst_offset = get32(m_, r.ds, uint16_t(r.si + 12));
      if (length & 1) return fail(0xA7);
      // Handles are checked before locate, so an unknown handle reports A3h/A5h. An offset beyond
      // a known block then reports A4h/A6h, and conventional memory past 1 MB reports A7h.
      if (src_handle && !blocks_.count(src_handle)) return fail(0xA3);
      if (dst_handle && !blocks_.count(dst_handle)) return fail(0xA5);
      uint8_t *from = nullptr, *to = nullptr;
      if (!locate(src_handle, src_offset, length, from)) return fail(src_handle ? 0xA4 : 0xA7);
      if (!locate(dst_handle, dst_offset, length, to)) return fail(dst_handle ? 0xA6 : 0xA7);
      // memmove, because source and destination may be the same block and overlap.
      std::memmove(to, from, length);
      r.ax = 1;
      r.set_bl(0);
      break;
    }
    default:
      fail(0x80);  // function not implemented
      break;
  }
}

// ---- expanded memory ---------------------------------------------------------------------

unsigned ExpandedMemory::free_pages() const {
  unsigned used = 0;
  for (const auto& h : handles_) used += unsigned(h.second.size());
  return total_pages_ - std::min(used, total_pages_);
}

// The bytes now in the frame are written back to the logical page that held it, if that handle
// still exists, before the new page's bytes are copied in. Unmapping (FFFFh) only writes back, so
// the frame keeps its old bytes. map relies on its callers having checked handle and page against
// handles_.
void ExpandedMemory::map(int physical, uint16_t handle, uint16_t logical) {
  Slot& slot = mapped_[size_t(physical)];
  if (slot.logical != 0xFFFF) {
    auto h = handles_.find(slot.handle);
    if (h != handles_.end() && slot.logical < h->second.size())
      std::memcpy(h->second[slot.logical].data(), frame(physical), kPage);
  }
  slot = Slot{handle, logical};
  if (logical != 0xFFFF) std::memcpy(frame(physical), handles_[handle][logical].data(), kPage);
}

// Restores a map slot by slot. A slot whose handle was freed or whose page no longer exists
// becomes unmapped instead of failing the call.
void ExpandedMemory::put_map(const Map& wanted) {
  for (int p = 0; p < 4; ++p) {
    const Slot& s = wanted[size_t(p)];
    const bool usable = s.logical == 0xFFFF ||
                        (handles_.count(s.handle) && s.logical < handles_[s.handle].size());
    map(p, s.handle, usable ? s.logical : 0xFFFF);
  }
}

void ExpandedMemory::call(Regs& r) {
  auto status = [&](uint8_t code) { r.set_ah(code); };
  switch (r.ah()) {
    case 0x40:
      return status(0);
    case 0x41:
      r.bx = layout::kEmsFrame;
      return status(0);
    case 0x42:
      r.bx = uint16_t(free_pages());
      r.dx = uint16_t(total_pages_);
      return status(0);
    case 0x43: {
      // Checked in this order: zero pages, handle limit, total, free. So asking 200 pages of a
      // 128-page pool gives 87h even when every page is free.
      if (r.bx == 0) return status(0x89);
      if (handles_.size() >= kEmsHandles) return status(0x85);
      if (r.bx > total_pages_) return status(0x87);
      if (r.bx > free_pages()) return status(0x88);
      while (handles_.count(next_handle_) || next_handle_ == 0) ++next_handle_;
      // Each logical page is its own zero-filled 16 KB vector.
      handles_[next_handle_].assign(r.bx, std::vector<uint8_t>(kPage, 0));
      r.dx = next_handle_++;
      return status(0);
    }
    case 0x44: {
      auto h = handles_.find(r.dx);
      if (h == handles_.end()) return status(0x83);
      if (r.al() > 3) return status(0x8B);
      if (r.bx != 0xFFFF && r.bx >= h->second.size()) return status(0x8A);
      map(r.al(), r.dx, r.bx);
      return status(0);
    }
    case 0x45: {
      if (!handles_.count(r.dx)) return status(0x83);
      // Slots still naming the freed handle become unmapped without a write-back, so a later map
      // into that physical page copies nothing into the erased handle.
      for (Slot& s : mapped_)
        if (s.logical != 0xFFFF && s.handle == r.dx) s = Slot{};
      handles_.erase(r.dx);
      // The saved map goes with the handle, so a later handle given the same number starts with
      // none saved.
      saved_.erase(r.dx);
      return status(0);
    }
    case 0x46:
      r.set_al(version_);
      return status(0);
    case 0x47:
      if (!handles_.count(r.dx)) return status(0x83);
      // One saved map per handle: a second save before a restore answers 8Dh.
      if (saved_.count(r.dx)) return status(0x8D);
      saved_[r.dx] = mapped_;
      return status(0);
    case 0x48: {
      if (!handles_.count(r.dx)) return status(0x83);
      auto s = saved_.find(r.dx);
      if (s == saved_.end()) return status(0x8E);
      // The saved map is consumed, so a second restore answers 8Eh.
      put_map(s->second);
      saved_.erase(s);
      return status(0);
    }
    case 0x4E: {
      // version_ is BCD, so 32h is version 3.2.
      if (version_ < 0x32) return status(0x84);
      constexpr uint8_t kMapBytes = 16;  // four slots of handle and logical page
      if (r.al() == 0x03) {
        r.set_al(kMapBytes);
        return status(0);
      }
      if (r.al() > 0x03) return status(0x8F);
      if (r.al() == 0x00 || r.al() == 0x02) {
        // Each physical page takes four bytes: the handle word, then the logical page word (FFFFh
        // when unmapped). For AL = 02h the current map is written out before the new one is read.
        for (int p = 0; p < 4; ++p) {
          m_.poke16(r.es, uint16_t(r.di + p * 4), mapped_[size_t(p)].handle);
          m_.poke16(r.es, uint16_t(r.di + p * 4 + 2), mapped_[size_t(p)].logical);
        }
      }
      if (r.al() == 0x01 || r.al() == 0x02) {
        Map wanted;
        for (int p = 0; p < 4; ++p)
          wanted[size_t(p)] = Slot{m_.peek16(r.ds, uint16_t(r.si + p * 4)), m_.peek16(r.ds, uint16_t(r.si + p * 4 + 2))};
        put_map(wanted);
      }
      return status(0);
    }
    default:
      return status(0x84);  // function not supported
  }
}

// ---- mouse -------------------------------------------------------------------------------

void Mouse::call(Regs& r) {
  // The saved state is preceded by a 4-byte "MOUS" tag, which 17h checks before restoring.
  constexpr uint16_t kStateBytes = sizeof(State) + 4;
  switch (r.ax) {
    case 0x00:
      // Reset restores the default state: hidden (visible -1) at 320, 100, with no buttons.
      state_ = State{};
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 0x01:
      // The counter rises only up to 0 (shown), while hide lowers it without limit. After three
      // hides, it takes three shows to show the cursor again.
      if (state_.visible < 0) ++state_.visible;
      break;
    case 0x02:
      --state_.visible;
      break;
    case 0x15:
      r.bx = kStateBytes;
      break;
    case 0x16:
      std::memcpy(m_.ptr(r.es, r.dx), "MOUS", 4);
      std::memcpy(m_.ptr(r.es, uint16_t(r.dx + 4)), &state_, sizeof(State));
      break;
    case 0x17:
      // A buffer without the tag leaves the state unchanged.
      if (std::memcmp(m_.ptr(r.es, r.dx), "MOUS", 4) == 0) std::memcpy(&state_, m_.ptr(r.es, uint16_t(r.dx + 4)), sizeof(State));
      break;
    default:
      break;
  }
}

// ---- multiplex programs ------------------------------------------------------------------

bool MultiplexPrograms::text_at(uint16_t seg, uint16_t off, const char* text) const {
  // Only the characters of text are compared, not a terminator, so memory holding a longer string
  // that begins with text matches too.
  for (size_t i = 0; text[i]; ++i)
    if (m_.peek8(seg, uint16_t(off + i)) != uint8_t(text[i])) return false;
  return true;
}

void MultiplexPrograms::set_keeper_value(int n, uint32_t far) {
  // Entry n sits at offset n*4 of the table segment, offset word then segment word. For example,
  // vector 21h's value is at 0084h.
  m_.poke16(layout::kVectorKeeperTable, uint16_t(n * 4), far_off(far));
  m_.poke16(layout::kVectorKeeperTable, uint16_t(n * 4 + 2), far_seg(far));
}

bool MultiplexPrograms::call(Regs& r) {
  // Anything other than AH = CBh with BX = FFFFh returns false, so the INT 2Fh handler passes it
  // on.
  if (r.ah() != 0xCB || r.bx != 0xFFFF) return false;
  const bool muxnote = listener_ && text_at(r.ds, r.dx, "Muxnote");
  if (muxnote && r.al() >= 0x01 && r.al() <= 0x03) {
    // AL = 01h is answered too but counts nothing; 02h and 03h count the run's begins and ends.
    if (r.al() == 0x02) ++begins_;
    if (r.al() == 0x03) ++ends_;
    r.ax = 0;
    r.bx = 0;
    return true;
  }
  if (keeper_ && r.al() == 0x00 && text_at(r.ds, r.dx, "VECTAB()")) {
    r.ax = 0;
    r.bx = 0;
    return true;
  }
  if (keeper_ && r.al() == 0x02 && text_at(r.es, r.di, "Runsav")) {
    r.ax = 0;
    r.bx = 0;
    r.dx = 0;
    // ES:CX is the table segment at offset 0, where set_keeper_value writes the 256 far pointers.
    r.es = layout::kVectorKeeperTable;
    r.cx = 0;
    return true;
  }
  return false;
}

// ---- installation ------------------------------------------------------------------------

void install_drivers(PC& pc, const MachineSettings& s, Drivers& out) {
  Machine& m = pc.machine();
  Interrupts& ints = pc.interrupts();
  const bool fresh = !pc.is_child();
  // The driver objects are built in every process. Only the vector and device header writes below
  // wait for a fresh machine.
  if (s.xms_kb) out.xms = std::make_unique<ExtendedMemory>(m, s.xms_kb);
  if (s.ems_kb) out.ems = std::make_unique<ExpandedMemory>(m, s.ems_kb, s.ems_version);
  if (s.mouse) out.mouse = std::make_unique<Mouse>(m);
  if (s.muxnote || s.vectab) out.multiplex = std::make_unique<MultiplexPrograms>(m, s.muxnote, s.vectab);

  if (out.xms || out.multiplex) {
    // In front of the multiplex handler that was there: calls for others are passed on.
    uint32_t entry = 0;
    // bios_address hands out addresses in call order. Taking them in this fixed order gives a
    // child with the same settings the same addresses its parent's vectors already name.
    if (ExtendedMemory* xms = out.xms.get()) {
      entry = ints.bios_address();
      ints.place(entry, [xms](Regs& r) { xms->call(r); });
    }
    // The handler INT 2Fh named at install; calls for neither driver go on to it.
    const uint32_t previous = m.vector(0x2F);
    const uint32_t handler = ints.bios_address();
    ExtendedMemory* xms = out.xms.get();
    MultiplexPrograms* mux = out.multiplex.get();
    ints.place(handler, [&ints, xms, mux, entry, previous](Regs& r) {
      // The installation check: AL = 80h says a driver is present.
      if (xms && r.ax == 0x4300) return r.set_al(0x80);
      if (xms && r.ax == 0x4310) {
        r.es = far_seg(entry);
        r.bx = far_off(entry);
        return;
      }
      if (mux && mux->call(r)) return;
      ints.call(previous, r);
    });
    if (fresh) m.set_vector(0x2F, far_seg(handler), far_off(handler));
  }
  if (ExpandedMemory* ems = out.ems.get()) {
    // A fixed address rather than one from bios_address, because programs look for the device name
    // at offset 0Ah of the INT 67h vector's segment. The handler must therefore sit in the segment
    // that holds that header.
    const uint32_t handler = far_ptr(layout::kEmmDevice, 0x0012);
    ints.place(handler, [ems](Regs& r) { ems->call(r); });
    if (fresh) {
      std::memcpy(m.ptr(layout::kEmmDevice, 0x0A), "EMMXXXX0", 8);
      m.set_vector(0x67, far_seg(handler), far_off(handler));
    }
  }
  if (Mouse* mouse = out.mouse.get()) {
    // The low byte of the offset is not 0: that is how a program tells a driver is there.
    const uint32_t handler = ints.bios_address() + 4;
    ints.place(handler, [mouse](Regs& r) { mouse->call(r); });
    if (fresh) m.set_vector(0x33, far_seg(handler), far_off(handler));
  } else if (fresh) {
    // With no mouse, vector 33h is 0:0, so a program that checks it finds no driver.
    m.set_vector(0x33, 0, 0);
  }
}

}  // namespace pc
