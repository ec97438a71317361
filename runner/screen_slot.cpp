// Screen save slot 0: the active text page with mode, rows, blink setting, cursor and the
// mouse driver's state, kept in expanded memory, extended memory or a screen file while a
// command runs, and put back afterwards.
#include <algorithm>
#include <cstring>

#include "platform/pc.h"
#include "runner/runner.h"
#include "runner/runner_state.h"

namespace runner::detail {

namespace {

pc::Machine& machine() { return pc::the().machine(); }
pc::Regs video(pc::Regs r) { return intr(0x10, r); }
pc::Regs ems(pc::Regs r) { return intr(0x67, r); }

// Builds an XMS move request (function 0Bh) in the resident part, where the driver can address it.
// The request holds a 32-bit length (screen_bytes, high word 0), then a source and a destination,
// each a handle plus a 32-bit offset. Handle 0 makes the offset a real-mode segment:offset pair.
// With `out`, video memory goes to the handle; otherwise the copy runs back. Success needs both
// the call and AX = 1.
bool xms_move_screen(bool out) {
  State& s = state();
  uint32_t entry = 0;
  if (!xms_driver(entry)) return false;
  const uint16_t rs = s.seg, ro = at::kMoveRequest;
  pc::Machine& m = machine();
  m.poke16(rs, ro, s.screen_bytes);
  m.poke16(rs, uint16_t(ro + 2), 0);
  const uint16_t vs = s.screen_seg, vo = s.screen_start;
  m.poke16(rs, uint16_t(ro + 4), out ? 0 : s.screen_xms_handle);
  m.poke16(rs, uint16_t(ro + 6), out ? vo : 0);
  m.poke16(rs, uint16_t(ro + 8), out ? vs : 0);
  m.poke16(rs, uint16_t(ro + 10), out ? s.screen_xms_handle : 0);
  m.poke16(rs, uint16_t(ro + 12), out ? 0 : vo);
  m.poke16(rs, uint16_t(ro + 14), out ? 0 : vs);
  pc::Regs r{.ax = 0x0B00, .si = ro, .ds = rs};
  return pc::the().interrupts().call(entry, r) && r.ax == 1;
}

// Function 0Ah frees the screen's handle. A failure is ignored, because nothing remains to undo.
void xms_free_screen() {
  uint32_t entry = 0;
  if (!xms_driver(entry)) return;
  pc::Regs r{.ax = 0x0A00, .dx = state().screen_xms_handle};
  pc::the().interrupts().call(entry, r);
}

// Gets the count of free pages (42h) and needs at least one. It allocates one page (43h) and saves
// the mapping context (47h) so the page frame can be handed back. It then maps logical page 0 into
// physical page 0 (44h). The handle is kept for restore_screen.
bool save_expanded() {
  State& s = state();
  if (!ems_present()) return false;
  const pc::Regs free = ems({.ax = 0x4200});
  if (free.ah() != 0 || free.bx < 1) return false;
  const pc::Regs alloc = ems({.ax = 0x4300, .bx = 1});
  if (alloc.ah() != 0) return false;
  s.screen_ems_handle = alloc.dx;
  ems({.ax = 0x4700, .dx = s.screen_ems_handle});
  const uint16_t frame = ems({.ax = 0x4100}).bx;
  // If the mapping fails, the saved mapping is restored and the page is freed before giving up.
  if (ems({.ax = 0x4400, .bx = 0, .dx = s.screen_ems_handle}).ah() != 0) {
    ems({.ax = 0x4800, .dx = s.screen_ems_handle});
    ems({.ax = 0x4500, .dx = s.screen_ems_handle});
    return false;
  }
  // At most 8192 bytes are copied, so the screen fits in the one 16 KB page.
  std::memcpy(machine().ptr(frame, 0), machine().ptr(s.screen_seg, s.screen_start), s.screen_bytes);
  ems({.ax = 0x4800, .dx = s.screen_ems_handle});
  return true;
}

bool save_extended() {
  State& s = state();
  uint32_t entry = 0;
  if (!xms_driver(entry)) return false;
  // Allocates 16 KB (function 09h), which is enough for the largest 8192-byte screen.
  pc::Regs a{.ax = 0x0900, .dx = 16};
  if (!pc::the().interrupts().call(entry, a) || a.ax != 1) return false;
  s.screen_xms_handle = a.dx;
  // A failed move frees the new handle, so no extended memory is left allocated.
  if (!xms_move_screen(true)) {
    xms_free_screen();
    return false;
  }
  return true;
}

// Copies between video memory and the screen file through the 1 KB buffer of the resident part.
bool file_copy(int handle, bool out) {
  State& s = state();
  for (uint16_t done = 0; done < s.screen_bytes;) {
    // Works in chunks of at most 1024 bytes. For example, 8192 bytes take eight transfers and 2048
    // bytes take two.
    const uint16_t n = std::min<uint16_t>(1024, uint16_t(s.screen_bytes - done));
    uint8_t* buffer = machine().ptr(s.seg, at::kBuffer);
    uint8_t* screen = machine().ptr(s.screen_seg, uint16_t(s.screen_start + done));
    if (out) std::memcpy(buffer, screen, n);
    const pc::Regs r = dos({.ax = uint16_t(out ? 0x4000 : 0x3F00), .bx = uint16_t(handle), .cx = n, .dx = at::kBuffer,
                            .ds = s.seg});
    // A short read or write counts as a failure, just like a carry.
    if (r.carry || r.ax != n) return false;
    if (!out) std::memcpy(screen, buffer, n);
    done = uint16_t(done + n);
  }
  return true;
}

int save_file(const std::string& base) {
  State& s = state();
  // Makes the screen file's name from the memory file's path, cut to 65 characters. The last
  // character becomes '0', or '0' is added after a final dot. For example, "C:\A.SWP" becomes
  // "C:\A.SW0" and "C:\A." becomes "C:\A.0".
  std::string name = base.substr(0, 65);
  if (!name.empty() && name.back() == '.') name += '0';
  else if (!name.empty()) name.back() = '0';
  std::string path;
  int handle = -1;
  // Asks for twice the screen in paragraphs. For example, 4096 bytes asks for 512 paragraphs.
  if (place_file(name, uint32_t(s.screen_bytes) * 2 / 16, false, path, handle) != 0) return -4;
  s.screen_file = path;
  const bool written = file_copy(handle, true);
  const bool closed = !dos({.ax = 0x3E00, .bx = uint16_t(handle)}).carry;
  // A failed write or close deletes the file. A failed write returns -3; a good write with a
  // failed close returns -5.
  if (!written || !closed) {
    put_text(at::kScreenPath, path);
    dos({.ax = 0x4100, .dx = at::kScreenPath, .ds = s.seg});
    return written ? -5 : -3;
  }
  return 0;
}

}  // namespace

int save_screen(const std::string& base, bool ems_allowed, bool xms_allowed) {
  State& s = state();
  s.screen_storage = 0;
  s.screen_page = video({.ax = 0x0F00}).bh();
  const pc::Regs cursor = video({.ax = 0x0300, .bx = uint16_t(s.screen_page << 8)});
  s.screen_cursor_pos = cursor.dx;
  s.screen_cursor_shape = cursor.cx;
  s.mouse_saved = false;
  // Only a nonzero first byte of interrupt 33h's vector is taken as a mouse driver. The driver's
  // state is saved only if its size (function 15h) fits the 1 KB area. Function 02h then hides the
  // pointer.
  if (machine().peek8(0, 0xCC) != 0) {
    const pc::Regs size = intr(0x33, {.ax = 0x0015});
    if (size.bx <= 1024) {
      intr(0x33, {.ax = 0x0016, .dx = at::kMouseState, .es = s.seg});
      intr(0x33, {.ax = 0x0002});
      s.mouse_saved = true;
    }
  }
  const pc::Regs mode = video({.ax = 0x0F00});
  s.screen_mode = mode.al();
  s.screen_page = mode.bh();
  s.screen_bytes = 0;
  // Only text modes set the size and place of the screen. Other modes leave screen_bytes at 0, so
  // no screen bytes are copied.
  if (s.screen_mode <= 3 || s.screen_mode == 7) {
    // DL is preset to 24, so a BIOS that ignores 1130h gives 25 rows.
    s.screen_rows = uint8_t(video({.ax = 0x1130, .bx = 0x0300, .dx = 24}).dl() + 1);
    s.screen_blink = 0;
    const pc::Regs dcc = video({.ax = 0x1A00, .bx = 0x3456});
    // Only display codes 7 and 8 read attribute register 10h, whose bit 3 is the blink setting.
    // Other displays keep 0.
    if (dcc.bl() == 7 || dcc.bl() == 8) s.screen_blink = (video({.ax = 0x1007, .bx = 0x10}).bh() >> 3) & 1;
    const bool tall = s.screen_rows > 25;
    const bool narrow = s.screen_mode <= 1;
    s.screen_seg = s.screen_mode == 7 ? 0xB000 : 0xB800;
    // For example, mode 3 on page 1 with 50 rows gives start 4096 and 8192 bytes.
    s.screen_start = uint16_t(s.screen_page * (narrow ? 2048 : 4096));
    s.screen_bytes = uint16_t((narrow ? 2048 : 4096) * (tall ? 2 : 1));
  }
  // Expanded memory first, then extended memory, then the file; one of them alone falls back
  // to the file only.
  bool saved = false;
  if (ems_allowed && save_expanded()) {
    s.screen_storage = 'E';
    saved = true;
  } else if (xms_allowed && save_extended()) {
    s.screen_storage = 'X';
    saved = true;
  }
  if (!saved) {
    // When even the file fails, the mouse state is put back and screen_storage stays 0.
    if (int e = save_file(base)) {
      if (s.mouse_saved) intr(0x33, {.ax = 0x0017, .dx = at::kMouseState, .es = s.seg});
      return e;
    }
    s.screen_storage = 'F';
  }
  s.last_screen_storage = s.screen_storage;
  return 0;
}

int restore_screen() {
  State& s = state();
  // Returns -1 when nothing was saved.
  if (s.screen_storage == 0) return -1;
  // Screens over 25 rows select 350 or 400 scan lines before the mode is set, then load the 8x8
  // font. The mode is set before any copy, because setting it clears video memory.
  if (s.screen_rows > 25) {
    video({.ax = uint16_t(s.screen_rows == 43 ? 0x1201 : 0x1202), .bx = 0x30});
    video({.ax = s.screen_mode});
    video({.ax = uint16_t(0x0500 | s.screen_page)});
    video({.ax = 0x1112});
  } else {
    video({.ax = s.screen_mode});
    video({.ax = uint16_t(0x0500 | s.screen_page)});
  }
  video({.ax = 0x1003, .bx = s.screen_blink});
  int result = 0;
  // Each storage frees itself after the copy, whether the copy succeeded or not; a failed copy
  // gives -2. Expanded memory saves and restores the mapping around the copy, and the screen file
  // is closed and deleted.
  switch (s.screen_storage) {
    case 'E': {
      const uint16_t frame = ems({.ax = 0x4100}).bx;
      ems({.ax = 0x4700, .dx = s.screen_ems_handle});
      if (ems({.ax = 0x4400, .bx = 0, .dx = s.screen_ems_handle}).ah() == 0)
        std::memcpy(machine().ptr(s.screen_seg, s.screen_start), machine().ptr(frame, 0), s.screen_bytes);
      else
        result = -2;
      ems({.ax = 0x4800, .dx = s.screen_ems_handle});
      ems({.ax = 0x4500, .dx = s.screen_ems_handle});
      break;
    }
    case 'X':
      if (!xms_move_screen(false)) result = -2;
      xms_free_screen();
      break;
    case 'F': {
      put_text(at::kScreenPath, s.screen_file);
      const pc::Regs o = dos({.ax = 0x3D00, .dx = at::kScreenPath, .ds = s.seg});
      if (o.carry) {
        result = -2;
        break;
      }
      if (!file_copy(o.ax, false)) result = -2;
      dos({.ax = 0x3E00, .bx = o.ax});
      put_text(at::kScreenPath, s.screen_file);
      dos({.ax = 0x4100, .dx = at::kScreenPath, .ds = s.seg});
      break;
    }
  }
  // The cursor and the mouse state are put back even when the copy failed.
  s.screen_storage = 0;
  video({.ax = 0x0100, .cx = s.screen_cursor_shape});
  video({.ax = 0x0200, .bx = uint16_t(s.screen_page << 8), .dx = s.screen_cursor_pos});
  if (s.mouse_saved) intr(0x33, {.ax = 0x0017, .dx = at::kMouseState, .es = s.seg});
  return result;
}

}  // namespace runner::detail
