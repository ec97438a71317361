// The memory image: which blocks of the program's memory are written out, the storage they go
// to (extended memory, expanded memory, the memory file), the chain rewritten so that DOS
// can give the memory to the command, and everything put back afterwards.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/machine/memory_map.h"
#include "platform/pc.h"
#include "runner/runner.h"
#include "runner/runner_state.h"

namespace runner::detail {

namespace {

// Upper bound on the blocks scan() records; the check runs after each push, so scan fails only
// once the list holds more than this many.
constexpr uint16_t kMaxBlocks = 80;
// Keeps n * 16 below 0x10000, so each piece's byte count fits the 16-bit CX of a DOS read or
// write.
constexpr uint16_t kFilePiece = 0x0FC0;  // paragraphs per DOS write: 64 512 bytes

pc::Machine& machine() { return pc::the().machine(); }

// Extended memory calls go through the far entry point that xms_driver stored in
// state().xms_entry, so that entry must be set before any call.
bool xms_call(pc::Regs& r) { return pc::the().interrupts().call(state().xms_entry, r); }

// Low word first, then high word: the little-endian layout the move request expects.
void put32(uint16_t seg, uint16_t off, uint32_t v) {
  machine().poke16(seg, off, uint16_t(v));
  machine().poke16(seg, uint16_t(off + 2), uint16_t(v >> 16));
}

// One extended memory move of `paragraphs` between conventional memory at `segment`:0 and the
// block at paragraph `position`.
bool xms_move(uint16_t segment, uint16_t paragraphs, uint32_t position, bool out) {
  State& s = state();
  const uint16_t rs = s.seg, ro = at::kMoveRequest;
  // Request layout: byte length at +0, source handle +4, source offset +6, destination handle +10,
  // destination offset +12. Handle 0 means conventional memory, whose offset is a segment:offset
  // pair, so the segment goes in the high word with offset 0.
  put32(rs, ro, uint32_t(paragraphs) * 16);
  const uint32_t conventional = uint32_t(segment) << 16;
  // `position` counts paragraphs from the start of the allocated block; position 100 becomes byte
  // offset 1600.
  const uint32_t extended = position * 16;
  machine().poke16(rs, uint16_t(ro + 4), out ? 0 : s.xms_handle);
  put32(rs, uint16_t(ro + 6), out ? conventional : extended);
  machine().poke16(rs, uint16_t(ro + 10), out ? s.xms_handle : 0);
  put32(rs, uint16_t(ro + 12), out ? extended : conventional);
  pc::Regs r{.ax = 0x0B00, .si = ro, .ds = rs};
  // The move function takes DS:SI at the request; success needs the call to go through and AX to
  // come back 1.
  return xms_call(r) && r.ax == 1;
}

void xms_free(uint16_t handle) {
  pc::Regs r{.ax = 0x0A00, .dx = handle};
  xms_call(r);
}

pc::Regs ems(pc::Regs r) { return intr(0x67, r); }

// Maps logical page `logical` of the handle into physical page 0; ems_copy passes 0xFFFF to unmap
// the page after each copy.
bool ems_map(uint16_t handle, uint16_t logical) {
  return ems({.ax = 0x4400, .bx = logical, .dx = handle}).ah() == 0;
}

// Frees the handle's pages, then restores the page map that write_expanded saved at kEmsMap, so
// the mapping in force before the image returns.
void ems_release() {
  State& s = state();
  ems({.ax = 0x4500, .dx = s.ems_handle});
  ems({.ax = 0x4E01, .si = at::kEmsMap, .ds = s.seg});
}

// Copies `paragraphs` between `segment`:0 and the expanded memory pages from the running
// position, a page at a time through physical page 0.
bool ems_copy(uint16_t segment, uint16_t paragraphs, bool out) {
  // s.ems_page and s.ems_off persist across calls, so successive regions are packed end to end;
  // read_image resets both to 0 and reads back in the same order.
  State& s = state();
  while (paragraphs > 0) {
    if (!ems_map(s.ems_handle, s.ems_page)) return false;
    // A 16 KB page holds 0x400 paragraphs, so n is capped by the room left on the current page.
    // With ems_off 0x3F0 and 0x50 paragraphs to go, n is 0x10 and the next pass starts a new page.
    const uint16_t n = std::min<uint16_t>(paragraphs, uint16_t(0x400 - s.ems_off));
    uint8_t* frame = machine().ptr(s.ems_frame, uint16_t(s.ems_off * 16));
    uint8_t* memory = machine().ptr(segment, 0);
    if (out)
      std::memcpy(frame, memory, size_t(n) * 16);
    else
      std::memcpy(memory, frame, size_t(n) * 16);
    if (!ems_map(s.ems_handle, 0xFFFF)) return false;
    s.ems_off = uint16_t(s.ems_off + n);
    if (s.ems_off == 0x400) {
      s.ems_off = 0;
      ++s.ems_page;
    }
    segment = uint16_t(segment + n);
    paragraphs = uint16_t(paragraphs - n);
  }
  return true;
}

bool write_extended(const std::vector<Region>& regions) {
  State& s = state();
  // The multiplex vector must have been non-zero when the vectors were saved before the driver is
  // probed at all.
  if (s.saved[0x2F] == 0 || !xms_driver(s.xms_entry)) return false;
  pc::Regs v{.ax = 0x0000};
  // AX holds the driver's version; anything below 2.00 is refused.
  if (!xms_call(v) || v.ax < 0x0200) return false;
  // The size is asked in kilobytes: 64 paragraphs each, plus one to round up. 1000 paragraphs asks
  // 16 KB.
  pc::Regs a{.ax = 0x0900, .dx = uint16_t(s.total / 64 + 1)};
  if (!xms_call(a) || a.ax != 1) return false;
  s.xms_handle = a.dx;
  s.xms_pos = 0;
  for (const Region& r : regions) {
    if (!xms_move(r.segment, r.paragraphs, s.xms_pos, true)) {
      // A failed move frees the block at once, so no handle is left behind when write_image falls
      // back to another storage.
      xms_free(s.xms_handle);
      return false;
    }
    s.xms_pos = uint16_t(s.xms_pos + r.paragraphs);
  }
  return true;
}

bool write_expanded(const std::vector<Region>& regions) {
  State& s = state();
  if (!ems_present()) return false;
  if (ems({.ax = 0x4000}).ah() != 0) return false;
  const pc::Regs version = ems({.ax = 0x4600});
  if (version.ah() != 0 || version.al() < 0x32) return false;
  // The current page map is saved before anything is mapped; every later failure and ems_release
  // restore it from kEmsMap.
  if (ems({.ax = 0x4E00, .di = at::kEmsMap, .es = s.seg}).ah() != 0) return false;
  const pc::Regs frame = ems({.ax = 0x4100});
  // One page is 1024 paragraphs; total / 1024 + 1 rounds up, so 2048 paragraphs ask 3 pages.
  const pc::Regs alloc = ems({.ax = 0x4300, .bx = uint16_t(s.total / 1024 + 1)});
  if (frame.ah() != 0 || alloc.ah() != 0) {
    ems({.ax = 0x4E01, .si = at::kEmsMap, .ds = s.seg});
    return false;
  }
  s.ems_frame = frame.bx;
  s.ems_handle = alloc.dx;
  // The running position starts at page 0, offset 0, so ems_copy lays the regions end to end from
  // there.
  s.ems_page = s.ems_off = 0;
  for (const Region& r : regions)
    if (!ems_copy(r.segment, r.paragraphs, true)) {
      ems_release();
      return false;
    }
  return true;
}

// Deletes the memory file (closed).
void delete_file() {
  State& s = state();
  put_text(at::kPath, s.file_path);
  dos({.ax = 0x4100, .dx = at::kPath, .ds = s.seg});
}

int write_file(const std::string& directories, const std::vector<Region>& regions) {
  State& s = state();
  std::string path;
  int handle = -1;
  // place_file picks a location among `directories` with room for s.total paragraphs; its non-zero
  // error code is passed straight up.
  if (int e = place_file(directories, s.total, true, path, handle)) return e;
  s.file_path = path;
  // The drive letter is kept for open_memory_file's insert-disk prompt.
  s.file_drive = path[0];
  s.file_handle = handle;
  // last_file outlives release_storage so last_memory_file() can still report it.
  s.last_file = path;
  for (const Region& r : regions) {
    for (uint16_t done = 0; done < r.paragraphs;) {
      const uint16_t n = std::min<uint16_t>(kFilePiece, uint16_t(r.paragraphs - done));
      const pc::Regs w = dos({.ax = 0x4000, .bx = uint16_t(handle), .cx = uint16_t(n * 16),
                              .dx = 0, .ds = uint16_t(r.segment + done)});
      // A short write, such as on a full disk, is handled like a carry: the file is closed and
      // deleted.
      if (w.carry || w.ax != n * 16) {
        dos({.ax = 0x3E00, .bx = uint16_t(handle)});
        delete_file();
        return kWriteFailed;
      }
      done = uint16_t(done + n);
    }
  }
  // The handle is cleared before closing so release_storage never closes it twice; read_image
  // reopens the file by its path.
  s.file_handle = -1;
  if (dos({.ax = 0x3E00, .bx = uint16_t(handle)}).carry) {
    delete_file();
    return kWriteFailed;
  }
  // file_written tells read_image there is something to read and release_storage that there is a
  // file to delete.
  s.file_written = true;
  return 0;
}

// The insert-disk prompt until the memory file opens; false after Escape.
bool open_memory_file() {
  State& s = state();
  for (;;) {
    put_text(at::kPath, s.file_path);
    // Opened for reading only; the carry set means the file is not reachable yet.
    const pc::Regs o = dos({.ax = 0x3D00, .dx = at::kPath, .ds = s.seg});
    if (!o.carry) {
      s.file_handle = o.ax;
      return true;
    }
    std::string prompt = "\r\nPlease insert the disk with the memory file in drive  :\r\n"
                         "Press ESCape to abort, or any other key to retry";
    // The drive letter replaces the first of the two spaces before the colon in the prompt.
    prompt[prompt.find("  :") + 1] = s.file_drive;
    dos_print(prompt);
    const pc::Regs key = intr(0x16, {.ax = 0x0000});
    dos_print("\r\n");
    // AH carries the key's scan code; only Escape's ends the loop, any other key retries the open.
    if (key.ah() == 0x01) return false;
  }
}

// Reads the next region from the chosen storage. Regions must come in the order they were written,
// since the extended position, the expanded page and offset and the file offset all advance with
// each call.
bool read_region(const Region& r) {
  State& s = state();
  switch (s.storage) {
    case Storage::kExtended: {
      const bool ok = xms_move(r.segment, r.paragraphs, s.xms_pos, false);
      s.xms_pos = uint16_t(s.xms_pos + r.paragraphs);
      return ok;
    }
    case Storage::kExpanded:
      return ems_copy(r.segment, r.paragraphs, false);
    case Storage::kFile:
      for (uint16_t done = 0; done < r.paragraphs;) {
        const uint16_t n = std::min<uint16_t>(kFilePiece, uint16_t(r.paragraphs - done));
        const pc::Regs rd = dos({.ax = 0x3F00, .bx = uint16_t(s.file_handle), .cx = uint16_t(n * 16),
                                 .dx = 0, .ds = uint16_t(r.segment + done)});
        // A file cut short is as unreadable as one that fails.
        if (rd.carry || rd.ax != n * 16) return false;
        done = uint16_t(done + n);
      }
      return true;
    // Nothing was written, so there is nothing to read and the call succeeds.
    case Storage::kNone:
      break;
  }
  return true;
}

void copy_resident(uint16_t from, uint16_t to) {
  // memmove, because the old and new places overlap when the resident part moves by fewer
  // paragraphs than its own size.
  std::memmove(machine().ptr(to, 0), machine().ptr(from, 0), size_t(kResidentParagraphs) * 16);
}

// Points the redirected vectors at the do-nothing handler of the resident part at `to`
// (22h to 24h are set afresh after the command).
void follow_resident(uint16_t from, uint16_t to) {
  State& s = state();
  // New handlers are placed before any vector is moved, so no vector points at a removed handler.
  // Only redirected vectors (flag 0x80) still aimed at the old do-nothing handler follow;
  // keeper-supplied targets stay as they are.
  place_handlers(to);
  for (int n = 0; n < 255; ++n) {
    if (!(s.flags[n] & 0x80) || (n >= 0x22 && n <= 0x24)) continue;
    if (machine().vector(n) == pc::far_ptr(from, at::kDoNothing))
      dos({.ax = uint16_t(0x2500 | n), .dx = at::kDoNothing, .ds = to});
  }
  remove_handlers(from);
  // s.seg is where the resident part lies now; put_text, dos_print and the DOS calls that take
  // s.seg all follow it.
  s.seg = to;
}

}  // namespace

bool xms_driver(uint32_t& entry) {
  // The multiplex query answers AL=80h when an extended memory driver is loaded; the second call
  // returns its far entry in ES:BX.
  if (intr(0x2F, {.ax = 0x4300}).al() != 0x80) return false;
  const pc::Regs e = intr(0x2F, {.ax = 0x4310});
  entry = pc::far_ptr(e.es, e.bx);
  return true;
}

bool ems_present() {
  // Compares the device name at offset 10 of the segment the INT 67h vector points into.
  const uint16_t seg = pc::far_seg(machine().vector(0x67));
  return std::memcmp(machine().ptr(seg, 0x0A), "EMMXXXX0", 8) == 0;
}

// Walks the memory control blocks upward from the one just below the program's PSP, recording each
// header, owner and size until the chain ends or reaches a block of another program.
int scan() {
  State& s = state();
  pc::Machine& m = machine();
  const uint16_t psp = dos({.ax = 0x5100}).bx;
  uint16_t shell = psp;
  // Follows the parent PSP field at offset 16h until a PSP is its own parent, at most 64 steps;
  // that PSP is taken as the shell.
  for (int guard = 0; guard < 64 && m.peek16(shell, 0x16) != shell; ++guard) shell = m.peek16(shell, 0x16);
  s.blocks.clear();
  s.stopped_at_other = false;
  // The first paragraph after the 256-byte PSP.
  s.program_start = uint16_t(psp + 0x10);
  for (uint16_t mcb = uint16_t(psp - 1);;) {
    Block b{mcb, m.peek16(mcb, 3), m.peek16(mcb, 1), 0};
    const char type = char(m.peek8(mcb, 0));
    // A block owned by the shell or a PSP below it belongs to another program: the walk stops
    // there, and stopping on the very first block means the chain cannot be used.
    if (b.owner != 0 && b.owner <= shell) {
      s.stopped_at_other = true;
      if (s.blocks.empty()) return kChainBroken;
      break;
    }
    // Free blocks are marked so plan gives them away without writing them out.
    if (b.owner == 0) b.flags = kWasFree;
    s.blocks.push_back(b);
    if (type == 'Z') break;
    if (type != 'M') return kChainBroken;
    if (s.blocks.size() > kMaxBlocks) return kTooManyBlocks;
    // The next header sits right after this block's data: header 0x1000 with size 0x20 gives
    // 0x1021.
    const uint32_t next = uint32_t(mcb) + b.size + 1;
    if (next >= pc::layout::kMemoryTop) return kChainBroken;
    mcb = uint16_t(next);
  }
  return 0;
}

void plan(uint16_t kilobytes) {
  State& s = state();
  // Kilobytes 0 asks for as much as can be had; otherwise four extra kilobytes are added, so 100
  // gives 104 * 64 = 6656 paragraphs.
  uint16_t need = kilobytes == 0 ? 0xFFFF : uint16_t((kilobytes + 4) * 64);
  s.total = 0;
  s.taken = s.kept = 0;
  s.swap_start = uint16_t(s.program_start + kResidentParagraphs);
  int top = -1;
  // Goes from the highest block down; block 0, the program's own, is left for the step below.
  // Blocks that fit in `need` are given whole, and the first larger one gives only its top `need`
  // paragraphs.
  for (size_t i = s.blocks.size() - 1; i >= 1 && need > 0; --i) {
    Block& b = s.blocks[i];
    if (b.size == 0) continue;
    const bool free = b.flags & kWasFree;
    if (b.size <= need) {
      if (!free) {
        b.flags |= kWhole;
        s.total += b.size;
      }
      need = uint16_t(need - b.size);
    } else {
      b.flags |= kTop;
      // The top of a free block is handed out without being saved, so nothing of it counts toward
      // total.
      s.taken = free ? 0 : need;
      s.total += s.taken;
      top = int(i);
      need = 0;
    }
  }
  if (need > 0) {
    Block& b = s.blocks[0];
    b.flags |= kTop;
    // Only paragraphs from swap_start to the block's end may go, never the PSP or the resident
    // part. Data 0x2000, size 0x3000 and swap_start 0x2400 give room 0x2C00.
    const int room = int(b.data()) + b.size - int(s.swap_start);
    s.taken = uint16_t(std::clamp(room, 0, int(need)));
    s.total += s.taken;
    top = 0;
  }
  if (top >= 0) {
    const Block& b = s.blocks[size_t(top)];
    // The split block keeps its lower `kept` paragraphs; swap_start becomes the first paragraph
    // handed out.
    s.kept = uint16_t(b.size - s.taken);
    s.swap_start = uint16_t(b.data() + s.kept);
  }
  // The lowest paragraph given to DOS: the resident part moves down when that reaches into it.
  uint32_t lowest = 0x10000;
  for (const Block& b : s.blocks) {
    if (b.flags & kWhole) lowest = std::min<uint32_t>(lowest, b.mcb);
    if ((b.flags & kTop) && s.taken > 0) lowest = std::min<uint32_t>(lowest, s.swap_start);
  }
  // When the lowest paragraph given away falls below home + kResidentParagraphs, the resident part
  // would be handed out at home, so it moves to program_start and what lies there joins the image.
  s.move_resident = s.total > 0 && lowest < uint32_t(s.home) + kResidentParagraphs;
  if (s.move_resident) s.total += kResidentParagraphs;
}

std::vector<Region> image_regions() {
  const State& s = state();
  std::vector<Region> out;
  for (const Block& b : s.blocks) {
    if (b.flags & kWhole) out.push_back({b.data(), b.size});
    // The resident region comes last; read_image depends on that order.
    if ((b.flags & kTop) && s.taken > 0) out.push_back({s.swap_start, s.taken});
  }
  if (s.move_resident) out.push_back({s.program_start, kResidentParagraphs});
  return out;
}

bool overwritten(uint16_t paragraph) {
  for (const Region& r : image_regions())
    if (paragraph >= r.segment && uint32_t(paragraph) < uint32_t(r.segment) + r.paragraphs) return true;
  return false;
}

int write_image(const std::string& directories) {
  State& s = state();
  s.storage = Storage::kNone;
  s.file_written = false;
  // With total 0 storage stays kNone and read_image returns at once.
  if (s.total == 0) return 0;
  const std::vector<Region> regions = image_regions();
  // Extended memory is tried first, then expanded memory when allowed, then the memory file.
  if (write_extended(regions)) {
    s.storage = Storage::kExtended;
  } else if (s.ems_allowed && write_expanded(regions)) {
    s.storage = Storage::kExpanded;
  } else {
    if (int e = write_file(directories, regions)) return e;
    s.storage = Storage::kFile;
  }
  s.last_storage = s.storage;
  return 0;
}

void move_resident_down() {
  State& s = state();
  // Nothing to do when no move was planned or the resident part already lies at program_start.
  if (!s.move_resident || s.seg == s.program_start) return;
  copy_resident(s.seg, s.program_start);
  follow_resident(s.seg, s.program_start);
  s.moved = true;
}

// Turns the lowest block that gives memory into the chain's end: a free 'Z' header reaching to the
// end of the last recorded block. Blocks are in rising address order from scan, so everything
// above it joins one free block.
void free_memory() {
  State& s = state();
  pc::Machine& m = machine();
  if (s.total == 0) return;
  const Block& last = s.blocks.back();
  const uint16_t end = uint16_t(last.mcb + last.size);
  for (Block& b : s.blocks) {
    uint16_t z = 0;
    if (b.flags & kWhole) {
      z = b.mcb;
    } else if ((b.flags & kTop) && s.taken > 0) {
      // A split block keeps its header, now followed by another, with size `kept`; the new end
      // header sits at swap_start, over a paragraph already saved.
      m.poke8(b.mcb, 0, 'M');
      m.poke16(b.mcb, 3, s.kept);
      z = s.swap_start;
    } else {
      continue;
    }
    m.poke8(z, 0, 'Z');
    m.poke16(z, 1, 0);
    // Header at 0x3000 with end 0x9FFF gets size 0x6FFF, covering up to the last recorded block's
    // end.
    m.poke16(z, 3, uint16_t(end - z));
    return;
  }
}

// Rewrites every recorded header with its saved owner and size, undoing free_memory before the
// image is read back.
void headers_back() {
  State& s = state();
  pc::Machine& m = machine();
  for (size_t i = 0; i < s.blocks.size(); ++i) {
    const Block& b = s.blocks[i];
    // The last header gets 'Z' only when scan reached the chain's end; when it stopped at another
    // program's block the chain continues past it.
    const bool last = i + 1 == s.blocks.size() && !s.stopped_at_other;
    m.poke8(b.mcb, 0, last ? 'Z' : 'M');
    m.poke16(b.mcb, 1, b.owner);
    m.poke16(b.mcb, 3, b.size);
  }
}

int read_image() {
  State& s = state();
  if (s.storage == Storage::kNone) return 0;
  const int fatal = s.storage == Storage::kFile ? kFatalMemoryFile : kFatalExpanded;
  s.xms_pos = s.ems_page = s.ems_off = 0;
  if (s.storage == Storage::kFile) {
    if (!s.file_written) return 0;
    if (!open_memory_file()) return kFatalMemoryFile;
  }
  std::vector<Region> regions = image_regions();
  // When the resident part moved, the last region is the memory at program_start where it now
  // runs, so that region is read only after the resident part has gone home.
  const size_t before_last = s.moved ? regions.size() - 1 : regions.size();
  for (size_t i = 0; i < before_last; ++i)
    if (!read_region(regions[i])) return fatal;
  if (s.moved) {
    copy_resident(s.seg, s.home);
    follow_resident(s.seg, s.home);
    s.moved = false;
    // Reading this region earlier would overwrite the resident part while its handlers are still
    // in use.
    if (!read_region(regions.back())) return fatal;
  }
  if (s.storage == Storage::kFile) {
    const bool closed = !dos({.ax = 0x3E00, .bx = uint16_t(s.file_handle)}).carry;
    s.file_handle = -1;
    if (!closed) return kFatalMemoryFile;
  }
  return 0;
}

void release_storage() {
  State& s = state();
  switch (s.storage) {
    case Storage::kExtended:
      xms_free(s.xms_handle);
      break;
    case Storage::kExpanded:
      ems_release();
      break;
    case Storage::kFile:
      if (s.file_handle >= 0) dos({.ax = 0x3E00, .bx = uint16_t(s.file_handle)});
      if (s.file_written) delete_file();
      break;
    case Storage::kNone:
      break;
  }
  s.file_handle = -1;
  s.storage = Storage::kNone;
}

}  // namespace runner::detail
