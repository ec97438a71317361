/*
 * Carries out INT 21h requests, chosen by AH, through the small PC's DOS, memory blocks, video and
 * process services. Arguments come from registers and guest memory, and results go back the same
 * way. install_dos_services puts one shared DosServices object behind a BIOS-area address, which
 * the INT 21h vector points to. That object keeps the transfer address and the open find-first
 * searches from one call to the next. Each search's id sits in the first four bytes of the
 * transfer area, so a later 4Fh can find it again. Failing calls go through fail, which sets carry
 * and AX, and done clears carry; cases that end with break leave carry untouched.
 */
#include "platform/dos/int21.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/process.h"
#include "platform/machine/memory_map.h"
#include "platform/pc.h"

namespace pc {

namespace {

// A function-local static keeps one handler for the whole process; it is empty until
// set_program_end_handler fills it.
std::function<void(int)>& program_end_handler() {
  static std::function<void(int)> h;
  return h;
}

// Reads until a zero byte or `limit` bytes, whichever comes first. The offset wraps inside the
// segment: with off = FFFFh, the second byte is read from offset 0.
std::string asciiz(const Machine& m, uint16_t seg, uint16_t off, size_t limit = 128) {
  std::string s;
  for (size_t i = 0; i < limit; ++i) {
    const uint8_t c = m.peek8(seg, uint16_t(off + i));
    if (c == 0) break;
    s += char(c);
  }
  return s;
}

void fail(Regs& r, int code) {
  r.carry = true;
  r.ax = uint16_t(code);
}

void done(Regs& r) { r.carry = false; }

class DosServices {
 public:
  explicit DosServices(PC& pc) : pc_(pc) {}
  void call(Regs& r);

 private:
  void find_result(const FindEntry& e);
  // A zero dta_seg_ means no transfer address was set, so the area falls back to the current
  // program's segment prefix at offset 80h.
  uint16_t dta_seg() const { return dta_seg_ ? dta_seg_ : pc_.machine().psp_segment(); }

  PC& pc_;
  uint16_t dta_seg_ = 0, dta_off_ = 0x80;
  // Open searches keyed by the id stored in the transfer area. 4Eh creates an entry through
  // operator[], and any failed find erases it.
  std::map<uint32_t, FindState> searches_;
  uint32_t next_search_ = 1;
};

// Fills the find-result fields of the transfer area: attributes at 15h, time, date, then the size
// as low word at 1Ah and high word at 1Ch. The 13-byte name field is zeroed before at most 12
// characters are copied in, so the name always ends with a zero byte.
void DosServices::find_result(const FindEntry& e) {
  Machine& m = pc_.machine();
  const uint16_t s = dta_seg(), o = dta_off_;
  m.poke8(s, uint16_t(o + 0x15), e.attributes);
  m.poke16(s, uint16_t(o + 0x16), e.stamp.time);
  m.poke16(s, uint16_t(o + 0x18), e.stamp.date);
  m.poke16(s, uint16_t(o + 0x1A), uint16_t(e.size));
  m.poke16(s, uint16_t(o + 0x1C), uint16_t(e.size >> 16));
  std::memset(m.ptr(s, uint16_t(o + 0x1E)), 0, 13);
  std::memcpy(m.ptr(s, uint16_t(o + 0x1E)), e.name.data(), std::min<size_t>(e.name.size(), 12));
}

void DosServices::call(Regs& r) {
  Machine& m = pc_.machine();
  Dos& dos = pc_.dos();
  switch (r.ah()) {
    case 0x02:
      pc_.video().tty(r.dl(), pc_.text_attribute());
      break;
    case 0x09:
      // Stops at '$', or once the offset has wrapped right round to DX-1. With DX = 0 and no '$'
      // in the segment, the last byte printed is at FFFFh.
      for (uint16_t off = r.dx; m.peek8(r.ds, off) != '$' && off != uint16_t(r.dx - 1); ++off)
        pc_.video().tty(m.peek8(r.ds, off), pc_.text_attribute());
      break;
    case 0x0D:
      break;  // every write already reached the host
    case 0x0E:
      dos.set_current_drive(r.dl());
      // AL reports 26 drives whatever DL selected.
      r.set_al(26);
      break;
    case 0x19:
      r.set_al(uint8_t(dos.current_drive()));
      break;
    case 0x1A:
      dta_seg_ = r.ds;
      dta_off_ = r.dx;
      break;
    case 0x2F:
      r.es = dta_seg();
      r.bx = dta_off_;
      break;
    case 0x25:
      m.set_vector(r.al(), r.ds, r.dx);
      break;
    case 0x35: {
      const uint32_t v = m.vector(r.al());
      r.es = uint16_t(v >> 16);
      r.bx = uint16_t(v);
      break;
    }
    case 0x2A: {
      const TimeOfDay t = dos.now();
      r.cx = uint16_t(t.year);
      r.set_dh(uint8_t(t.month));
      r.set_dl(uint8_t(t.day));
      r.set_al(uint8_t(t.weekday));
      break;
    }
    case 0x2C: {
      const TimeOfDay t = dos.now();
      r.set_ch(uint8_t(t.hour));
      r.set_cl(uint8_t(t.minute));
      r.set_dh(uint8_t(t.second));
      r.set_dl(uint8_t(t.hundredths));
      break;
    }
    case 0x30:
      r.ax = Dos::kVersion;
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x34:
      r.es = layout::kDosState;
      r.bx = kDosStateBusyOffset;
      break;
    case 0x36: {
      DiskFree f;
      if (dos.disk_free(r.dl(), f) != 0) {
        r.ax = 0xFFFF;
        break;
      }
      r.ax = f.sectors_per_cluster;
      // 16-bit registers cannot hold larger counts, so the cluster counts are capped at FFFFh.
      r.bx = uint16_t(std::min<uint32_t>(f.free_clusters, 0xFFFF));
      r.cx = f.bytes_per_sector;
      r.dx = uint16_t(std::min<uint32_t>(f.total_clusters, 0xFFFF));
      break;
    }
    case 0x39:
    case 0x3A:
    case 0x3B: {
      const std::string path = asciiz(m, r.ds, r.dx);
      const int e = r.ah() == 0x39 ? dos.make_directory(path)
                                   : r.ah() == 0x3A ? dos.remove_directory(path) : dos.change_directory(path);
      return e ? fail(r, e) : done(r);
    }
    case 0x47: {
      std::string dir;
      if (int e = dos.current_directory(r.dl(), dir)) return fail(r, e);
      // 63 characters plus the terminating zero fill at most 64 bytes at DS:SI.
      dir = dir.substr(0, 63);
      std::memcpy(m.ptr(r.ds, r.si), dir.c_str(), dir.size() + 1);
      return done(r);
    }
    case 0x3C:
    case 0x3D: {
      int handle = -1;
      const std::string path = asciiz(m, r.ds, r.dx);
      const int e = r.ah() == 0x3C ? dos.create(path, uint8_t(r.cx), handle)
                                   : dos.open(path, OpenMode(r.al() & 3), handle);
      if (e) return fail(r, e);
      r.ax = uint16_t(handle);
      return done(r);
    }
    case 0x3E:
      if (int e = dos.close(r.bx)) return fail(r, e);
      return done(r);
    case 0x3F:
    case 0x40: {
      size_t n = 0;
      const int e = r.ah() == 0x3F ? dos.read(r.bx, m.ptr(r.ds, r.dx), r.cx, n) : dos.write(r.bx, m.ptr(r.ds, r.dx), r.cx, n);
      if (e) return fail(r, e);
      r.ax = uint16_t(n);
      return done(r);
    }
    case 0x41:
      if (int e = dos.remove(asciiz(m, r.ds, r.dx))) return fail(r, e);
      return done(r);
    case 0x42: {
      int64_t pos = 0;
      // CX:DX forms a signed 32-bit offset: CX = FFFFh and DX = FFFFh give -1. The new position
      // comes back split into DX (high) and AX (low).
      const int64_t offset = int64_t(int32_t((uint32_t(r.cx) << 16) | r.dx));
      // AL % 3 folds any method value into 0..2.
      if (int e = dos.seek(r.bx, offset, Seek(r.al() % 3), pos)) return fail(r, e);
      r.dx = uint16_t(uint64_t(pos) >> 16);
      r.ax = uint16_t(pos);
      return done(r);
    }
    case 0x43: {
      const std::string path = asciiz(m, r.ds, r.dx);
      if (r.al() == 0) {
        uint8_t a = 0;
        if (int e = dos.get_attributes(path, a)) return fail(r, e);
        r.cx = a;
      } else if (int e = dos.set_attributes(path, uint8_t(r.cx))) {
        return fail(r, e);
      }
      return done(r);
    }
    case 0x4E:
    case 0x4F: {
      FindEntry e;
      int rc = 0;
      uint32_t id = 0;
      if (r.ah() == 0x4E) {
        // Ids start at 1 and only grow. The id is written into the first four bytes of the
        // transfer area even when find_first fails.
        id = next_search_++;
        rc = dos.find_first(asciiz(m, r.ds, r.dx), uint8_t(r.cx), searches_[id], e);
        m.poke16(dta_seg(), dta_off_, uint16_t(id));
        m.poke16(dta_seg(), uint16_t(dta_off_ + 2), uint16_t(id >> 16));
      } else {
        id = uint32_t(m.peek16(dta_seg(), dta_off_)) | (uint32_t(m.peek16(dta_seg(), uint16_t(dta_off_ + 2))) << 16);
        auto s = searches_.find(id);
        // An id with no open search reports no more files.
        rc = s == searches_.end() ? err::kNoMoreFiles : dos.find_next(s->second, e);
      }
      if (rc) {
        searches_.erase(id);
        return fail(r, rc);
      }
      find_result(e);
      return done(r);
    }
    case 0x56:
      if (int e = dos.rename(asciiz(m, r.ds, r.dx), asciiz(m, r.es, r.di))) return fail(r, e);
      return done(r);
    case 0x48: {
      uint16_t seg = 0, largest = 0;
      if (int e = pc_.memory().allocate(r.bx, m.psp_segment(), seg, largest)) {
        // On failure BX tells the caller the largest block that could be had.
        r.bx = largest;
        return fail(r, e);
      }
      r.ax = seg;
      return done(r);
    }
    case 0x49:
      if (int e = pc_.memory().free(r.es)) return fail(r, e);
      return done(r);
    case 0x4A: {
      uint16_t largest = 0;
      if (int e = pc_.memory().resize(r.es, r.bx, largest)) {
        r.bx = largest;
        return fail(r, e);
      }
      return done(r);
    }
    case 0x4B: {
      // Only subfunction 00h, load and execute, is served.
      if (r.al() != 0x00) return fail(r, err::kInvalidFunction);
      // Parameter block at ES:BX: environment segment, command tail, two FCBs.
      const uint16_t env = m.peek16(r.es, r.bx);
      const uint16_t tail_off = m.peek16(r.es, uint16_t(r.bx + 2));
      const uint16_t tail_seg = m.peek16(r.es, uint16_t(r.bx + 4));
      // The length byte of the command tail is capped at 126 characters.
      const uint8_t length = std::min<uint8_t>(m.peek8(tail_seg, tail_off), 126);
      std::string tail;
      for (uint8_t i = 0; i < length; ++i) tail += char(m.peek8(tail_seg, uint16_t(tail_off + 1 + i)));
      if (int e = execute(pc_, asciiz(m, r.ds, r.dx), tail, env)) return fail(r, e);
      return done(r);
    }
    case 0x4C:
      // When a child is running, this call comes from a handler during it: the child is only
      // marked for termination and the caller carries on. Otherwise a child process exits through
      // end_child. The top-level program runs the end handler, if one is set, and then exits with
      // AL.
      if (terminate_child(r.al())) return done(r);
      if (pc_.is_child()) end_child(r.al());
      if (program_end_handler()) program_end_handler()(r.al());
      std::exit(r.al());
    // 4Ch never falls through into this case, because std::exit does not return.
    case 0x4D:
      r.ax = last_return_code();
      return done(r);
    case 0x51:
    case 0x62:
      r.bx = m.psp_segment();
      break;
    default:
      // An unknown function gets AL = 0 and leaves carry as it was.
      r.set_al(0);
      break;
  }
}

}  // namespace

void set_program_end_handler(std::function<void(int)> handler) { program_end_handler() = std::move(handler); }

void install_dos_services(PC& pc) {
  // The shared_ptr captured by the lambda keeps the services, with their transfer address and
  // searches, alive for as long as the placed handler exists.
  auto services = std::make_shared<DosServices>(pc);
  const uint32_t address = pc.interrupts().bios_address();
  pc.interrupts().place(address, [services](Regs& r) { services->call(r); });
  // A child shares its parent's memory, vector table included, so only a process that is not a
  // child points vector 21h at its handler.
  if (!pc.is_child()) pc.machine().set_vector(0x21, far_seg(address), far_off(address));
}

}  // namespace pc
