// The run: machine state saved, vectors that point into memory about to be written out made
// harmless, the memory image written out and the memory given to DOS, the command processor
// loaded and executed, then everything put back. The fatal end when the image cannot return.
#include <cstring>

#include "platform/machine/memory_map.h"
#include "platform/pc.h"
#include "runner/runner.h"
#include "runner/runner_state.h"
#include "runtime/errors/errors.h"

namespace runner {

namespace kPsp = pc::layout::psp;  // the program segment prefix's fields

namespace detail {

// One state shared by every function of the run; reset() replaces it whole.
State& state() {
  static State s;
  return s;
}

pc::Regs intr(int n, pc::Regs r) {
  pc::the().interrupts().interrupt(n, r);
  return r;
}

// Writes the text and a terminating zero into the resident segment, for DOS calls that take a
// zero-terminated string.
void put_text(uint16_t off, const std::string& text) {
  pc::Machine& m = pc::the().machine();
  for (size_t i = 0; i < text.size(); ++i) m.poke8(state().seg, uint16_t(off + i), uint8_t(text[i]));
  m.poke8(state().seg, uint16_t(off + text.size()), 0);
}

std::string get_text(uint16_t seg, uint16_t off, size_t limit) {
  std::string s;
  for (size_t i = 0; i < limit; ++i) {
    const uint8_t c = pc::the().machine().peek8(seg, uint16_t(off + i));
    if (c == 0) break;
    s += char(c);
  }
  return s;
}

void dos_print(const std::string& text) {
  // DOS print stops at '$', so the text is cut to 190 characters and a '$' appended; a '$' inside
  // the text ends the output early.
  put_text(at::kText, text.substr(0, 190) + "$");
  dos({.ax = 0x0900, .dx = at::kText, .ds = state().seg});
}

namespace {

// Vector policy: 10h set back after the command; 01h redirected when it points into memory to
// be written out; 04h always redirected; 20h only the vector keeper may redirect it.
uint16_t policy(int n) {
  auto in = [n](int a, int b) { return n >= a && n <= b; };
  // Bits read by check_vectors: 0x04 redirects always, 0x01 redirects only a vector pointing into
  // memory to be written out, and 0x20 refuses the run when no keeper value exists.
  if (n == 0x1B || n == 0x23 || n == 0x24) return 0x14;
  if (in(0x08, 0x09) || in(0x0D, 0x14) || in(0x16, 0x17) || in(0x19, 0x1A) || n == 0x21 || in(0x25, 0x2A) ||
      in(0x2E, 0x2F) || in(0x48, 0x4A) || in(0x59, 0x5D) || n == 0x68)
    return 0x31;
  if (in(0x04, 0x07) || in(0x0B, 0x0C) || n == 0x1C || n == 0x22 || in(0x2B, 0x2D) || n == 0x30 || in(0x33, 0x3F))
    return 0x11;
  return 0x10;
}

// Multiplex call AH=CBh with BX=FFFFh; the text at the resident part's `text` offset.
pc::Regs multiplex(uint8_t function, uint16_t text, bool es_di) {
  State& s = state();
  pc::Regs r{.ax = uint16_t(0xCB00 | function), .bx = 0xFFFF};
  // The resident part's text goes in ES:DI or in DS:DX, whichever the function expects.
  if (es_di) {
    r.es = s.seg;
    r.di = text;
  } else {
    r.ds = s.seg;
    r.dx = text;
  }
  return intr(0x2F, r);
}

// Writes the texts the multiplex calls point at, with no terminating zero.
void put_names() {
  const uint16_t seg = state().seg;
  std::memcpy(pc::the().machine().ptr(seg, at::kMuxnote), "Muxnote", 7);
  std::memcpy(pc::the().machine().ptr(seg, at::kVectab), "VECTAB()", 8);
  std::memcpy(pc::the().machine().ptr(seg, at::kRunsav), "Runsav", 6);
}

// The vector keeper's value for vector n (0 when none).
uint32_t keeper_value(int n) {
  const pc::Regs r = multiplex(0x02, at::kRunsav, true);
  // Success means AX, BX and DX all zero; ES:CX then points at a table of 4-byte far pointers,
  // offset first, so vector 21h lies at CX + 84h.
  if (r.ax != 0 || r.bx != 0 || r.dx != 0) return 0;
  const pc::Machine& m = pc::the().machine();
  const uint16_t off = uint16_t(r.cx + 4 * n);
  return pc::far_ptr(m.peek16(r.es, uint16_t(off + 2)), m.peek16(r.es, off));
}

void set_vector(int n, uint32_t far) { dos({.ax = uint16_t(0x2500 | n), .dx = pc::far_off(far), .ds = pc::far_seg(far)}); }

uint32_t terminate_address() {
  const pc::Machine& m = pc::the().machine();
  const uint16_t psp = m.psp_segment();
  return pc::far_ptr(m.peek16(psp, kPsp::kTerminate + 2), m.peek16(psp, kPsp::kTerminate));
}

void vectors_back() {
  State& s = state();
  // The interrupt mask is put back only when vector 0Bh or 0Ch was actually redirected.
  if (s.mask_saved && ((s.flags[0x0B] | s.flags[0x0C]) & 0x80)) pc::the().interrupts().out(0x21, s.saved_mask);
  s.mask_saved = false;
  for (int n = 0; n < 255; ++n) set_vector(n, s.saved[size_t(n)]);
}

int check_vectors() {
  State& s = state();
  pc::Interrupts& ints = pc::the().interrupts();
  for (int n = 0; n < 255; ++n) {
    const uint16_t p = policy(n);
    s.flags[size_t(n)] = p;
    const uint32_t v = s.saved[size_t(n)];
    // A far pointer's paragraph, 1234:0050 giving 0x1239; values from 0x10000 up cannot lie in the
    // image.
    const uint32_t paragraph = uint32_t(pc::far_seg(v)) + pc::far_off(v) / 16;
    const bool redirect = (p & 0x04) || ((p & 0x01) && paragraph < 0x10000 && overwritten(uint16_t(paragraph)));
    if (!redirect) continue;
    s.altered = true;
    // These two are not redirected: their lines are masked at the interrupt controller, the old
    // mask saved once for vectors_back.
    if (n == 0x0B || n == 0x0C) {
      if (!s.mask_saved) {
        s.saved_mask = ints.in(0x21);
        s.mask_saved = true;
      }
      ints.out(0x21, uint8_t(ints.in(0x21) | (n == 0x0B ? 0x08 : 0x10)));
      s.flags[size_t(n)] |= 0x80;
      continue;
    }
    uint32_t target = 0;
    if (n == 0x22) {
      target = terminate_address();
    } else if (n == 0x24) {
      target = pc::far_ptr(s.seg, at::kCriticalError);
    } else if (uint32_t k = s.keeper ? keeper_value(n) : 0) {
      target = k;
      s.flags[size_t(n)] |= 0x40;
    } else if (p & 0x20) {
      // The vector number rides in the code's upper byte.
      return kVectorRefused + 256 * n;
    } else {
      target = pc::far_ptr(s.seg, at::kDoNothing);
    }
    s.flags[size_t(n)] |= 0x80;
    set_vector(n, target);
  }
  return 0;
}

// The vectors while the image is still out: harmless targets for the redirected ones.
void first_vector_pass() {
  // After the command ends but before the image is back, untouched vectors get their saved values
  // and redirected ones harmless targets again, since the command may have changed them.
  State& s = state();
  for (int n = 0; n < 255; ++n) {
    const uint16_t f = s.flags[size_t(n)];
    if (!(f & 0x80)) set_vector(n, s.saved[size_t(n)]);
    else if (f & 0x40) set_vector(n, keeper_value(n));
    else if (n == 0x22) set_vector(n, terminate_address());
    else if (n == 0x24) set_vector(n, pc::far_ptr(s.seg, at::kCriticalError));
    else set_vector(n, pc::far_ptr(s.seg, at::kDoNothing));
  }
}

[[noreturn]] void fatal_end(int code) {
  State& s = state();
  dos_print(std::string("\r\nFATAL ERROR: ") +
            (code == kFatalMemoryFile            ? "The memory file is missing!"
             : s.storage == Storage::kExtended ? "Unable to read XMS!"
                                               : "Unable to read EMS!"));
  int first = -1;
  // Looks for the first redirected vector other than 0Bh, 0Ch, 22h and 24h, those handled by the
  // mask or set afresh.
  for (int n = 0; n < 255 && first < 0; ++n)
    if ((s.flags[size_t(n)] & 0x80) && n != 0x0B && n != 0x0C && n != 0x22 && n != 0x24) first = n;
  // Keeper-supplied vectors mean every redirected vector can take the keeper's value and no
  // question is asked.
  if (first >= 0 && (s.flags[size_t(first)] & 0x40)) {
    for (int n = 0; n < 255; ++n)
      if (s.flags[size_t(n)] & 0x80) set_vector(n, keeper_value(n));
  } else if (first >= 0) {
    dos_print("\r\nDo you want to R)eboot, or F)lush the application (risking lockup)? ");
    for (;;) {
      // Waits for the scan code of the R or F answer; other keys are ignored.
      const uint8_t scan = intr(0x16, {.ax = 0x0000}).ah();
      if (scan == 0x13) {
        // A restart: with no DOS to boot into, the program ends here.
        rt::end_program(code);
      }
      if (scan == 0x21) {
        // Flushing puts the saved vectors back even though the memory they point into never
        // returned.
        vectors_back();
        break;
      }
    }
  }
  s.altered = false;
  dos({.ax = uint16_t(0x4C00 | code)});
  rt::end_program(code);  // DOS did not end it (no program end in force)
}

std::string tail_for(const std::string& command) {
  // Builds "/c " plus up to 123 characters, stopping at CR and dropping LF; an empty command, or
  // one starting with CR or LF, gives an empty tail.
  std::string tail;
  if (!command.empty() && command[0] != '\r' && command[0] != '\n') {
    tail = "/c ";
    for (size_t i = 0; i < command.size() && i < 123; ++i) {
      if (command[i] == '\r') break;
      if (command[i] != '\n') tail += command[i];
    }
  }
  return tail;
}

// Steps from the command processor search to the image's release; the result code, or a
// fatal code as a negative number.
int body(const std::string& directories, uint16_t kilobytes, const std::string& command) {
  State& s = state();
  pc::Machine& m = pc::the().machine();
  // The command processor: COMSPEC= in the program's own environment, compared exactly.
  const uint16_t env = m.environment_segment();
  // The environment is a list of zero-terminated entries ended by an empty one; a later COMSPEC
  // entry overrides an earlier one.
  for (uint16_t off = 0; m.peek8(env, off) != 0;) {
    const std::string entry = get_text(env, off, 512);
    if (entry.rfind("COMSPEC=", 0) == 0) s.comspec = entry.substr(8, 79);
    off = uint16_t(off + entry.size() + 1);
  }
  put_text(at::kComspec, s.comspec);
  // Find-first confirms the command processor file exists before any memory is written out.
  const pc::Regs found = dos({.ax = 0x4E00, .cx = 0x27, .dx = at::kComspec, .ds = s.seg});
  if (found.carry) return kNoCommandProcessor;
  const std::string tail = tail_for(command);
  // Command tail layout: a length byte, the text, then CR.
  m.poke8(s.seg, at::kTail, uint8_t(tail.size()));
  std::memcpy(m.ptr(s.seg, uint16_t(at::kTail + 1)), tail.data(), tail.size());
  m.poke8(s.seg, uint16_t(at::kTail + 1 + tail.size()), '\r');

  // check_vectors needs plan's regions, through overwritten(), to judge which vectors point into
  // memory to be written out.
  if (int e = scan()) return e;
  plan(kilobytes);
  if (int e = check_vectors()) return e;
  if (int e = write_image(directories)) return e;
  // Disk reset flushes DOS buffers before the memory is given away.
  dos({.ax = 0x0D00});
  const uint16_t psp = m.psp_segment();
  if (s.dos_major >= 3) {
    s.psp_2e = uint32_t(m.peek16(psp, kPsp::kSavedStack)) | uint32_t(m.peek16(psp, kPsp::kSavedStack + 2)) << 16;
    s.handle_count = m.peek16(psp, kPsp::kHandleCount);
    s.handle_table = pc::far_ptr(m.peek16(psp, kPsp::kHandleTable + 2), m.peek16(psp, kPsp::kHandleTable));
    // The resident copy of the handle table holds at most 255 bytes.
    if (s.handle_count > 255) {
      release_storage();
      return kTooManyHandles;
    }
    std::memcpy(m.ptr(s.seg, at::kHandleTable), m.ptr(pc::far_seg(s.handle_table), pc::far_off(s.handle_table)),
                s.handle_count);
  }
  // Moved before free_memory, since the chain change may hand out the memory at home.
  move_resident_down();
  // The transfer area moves into the resident part, as the old one may lie in memory given away.
  dos({.ax = 0x1A00, .dx = at::kTransferArea, .ds = s.seg});
  free_memory();
  s.start_drive = dos({.ax = 0x1900}).al();
  // The leading backslash is written here and the current directory after it, so the later change
  // of directory gets an absolute path.
  m.poke8(s.seg, at::kDirectory, '\\');
  dos({.ax = 0x4700, .dx = 0, .si = uint16_t(at::kDirectory + 1), .ds = s.seg});
  s.start_dir = get_text(s.seg, at::kDirectory, 65);

  // The hot key while the command runs.
  s.prev09 = m.vector(0x09);
  set_vector(0x09, pc::far_ptr(s.seg, at::kKeyboard));
  const uint16_t block = at::kExecBlock;
  // Exec block: environment 0 to inherit the program's, the tail's far pointer, and the two FCBs
  // at PSP offsets 5Ch and 6Ch.
  m.poke16(s.seg, block, 0);
  m.poke16(s.seg, uint16_t(block + 2), at::kTail);
  m.poke16(s.seg, uint16_t(block + 4), s.seg);
  m.poke16(s.seg, uint16_t(block + 6), 0x5C);
  m.poke16(s.seg, uint16_t(block + 8), psp);
  m.poke16(s.seg, uint16_t(block + 10), 0x6C);
  m.poke16(s.seg, uint16_t(block + 12), psp);
  const pc::Regs load = dos({.ax = 0x4B00, .bx = block, .dx = at::kComspec, .ds = s.seg, .es = s.seg});
  // A load error of 8 is reported as kNoMemoryForLoad at the end.
  s.load_error = load.carry ? load.ax : 0;
  set_vector(0x09, s.prev09);

  first_vector_pass();
  if (s.restore_directory) {
    dos({.ax = 0x0E00, .dx = s.start_drive});
    put_text(at::kDirectory, s.start_dir);
    dos({.ax = 0x3B00, .dx = at::kDirectory, .ds = s.seg});
  }
  if (s.dos_major >= 3) {
    m.poke16(psp, kPsp::kSavedStack, uint16_t(s.psp_2e));
    m.poke16(psp, kPsp::kSavedStack + 2, uint16_t(s.psp_2e >> 16));
    m.poke16(psp, kPsp::kHandleCount, s.handle_count);
    m.poke16(psp, kPsp::kHandleTable, pc::far_off(s.handle_table));
    m.poke16(psp, kPsp::kHandleTable + 2, pc::far_seg(s.handle_table));
    std::memcpy(m.ptr(pc::far_seg(s.handle_table), pc::far_off(s.handle_table)), m.ptr(s.seg, at::kHandleTable),
                s.handle_count);
  }
  // The chain must be whole again before read_image writes into memory the command may have used.
  if (s.total > 0) headers_back();
  dos({.ax = 0x1A00, .dx = s.dta_off, .ds = s.dta_seg});
  // A fatal code is returned negative so run can tell it from an ordinary error.
  if (int fatal = read_image()) return -fatal;
  s.altered = false;
  vectors_back();
  release_storage();
  return s.load_error == 8 ? kNoMemoryForLoad : s.load_error;
}

}  // namespace

void place_handlers(uint16_t seg) {
  pc::Interrupts& ints = pc::the().interrupts();
  ints.place(pc::far_ptr(seg, at::kDoNothing), [](pc::Regs&) {});
  // A critical error answers fail (AL 3) on DOS 3 and later, ignore (AL 0) before.
  ints.place(pc::far_ptr(seg, at::kCriticalError), [](pc::Regs& r) { r.set_al(state().dos_major >= 3 ? 3 : 0); });
  ints.place(pc::far_ptr(seg, at::kKeyboard), [](pc::Regs& r) {
    State& s = state();
    pc::Interrupts& i = pc::the().interrupts();
    const pc::Machine& m = pc::the().machine();
    // On the hot key the key is acknowledged at the keyboard port and the controller, and the
    // running program ends only when the DOS busy flag is clear; otherwise the key is dropped.
    // Other keys go on to the previous handler.
    if ((m.peek8(0x40, 0x17) & 0x0C) == 0x0C && (i.in(0x60) & 0x7F) == 0x52) {
      const uint8_t control = i.in(0x61);
      i.out(0x61, uint8_t(control | 0x80));
      i.out(0x61, control);
      i.out(0x20, 0x20);
      if (m.peek8(s.busy_seg, s.busy_off) == 0) dos({.ax = 0x4C00});
      return;
    }
    i.call(s.prev09, r);
  });
}

void remove_handlers(uint16_t seg) {
  pc::Interrupts& ints = pc::the().interrupts();
  for (uint16_t off : {at::kDoNothing, at::kCriticalError, at::kKeyboard}) ints.remove(pc::far_ptr(seg, off));
}

}  // namespace detail

using namespace detail;

uint16_t resident_home() {
  // The resident part's home lies right after the first kResidentParagraphs paragraphs past the
  // PSP.
  return uint16_t(pc::the().machine().psp_segment() + 0x10 + kResidentParagraphs);
}

int run(const std::string& directories, uint16_t kilobytes, const std::string& command) {
  State& s = state();
  pc::Machine& m = pc::the().machine();
  s.home = s.seg = resident_home();
  s.moved = false;
  s.storage = Storage::kNone;
  s.total = 0;
  s.blocks.clear();
  s.flags.fill(0);
  s.file_handle = -1;
  const size_t bytes = size_t(kResidentParagraphs) * 16;
  // The bytes at home are kept, because the resident part's work areas overwrite them; leave puts
  // them back on every return.
  s.resident_bytes.assign(m.ptr(s.home, 0), m.ptr(s.home, 0) + bytes);
  place_handlers(s.seg);
  put_names();
  auto leave = [&](int result) {
    remove_handlers(s.seg);
    std::memcpy(m.ptr(s.home, 0), s.resident_bytes.data(), bytes);
    return result;
  };
  const pc::Regs dta = dos({.ax = 0x2F00});
  s.dta_seg = dta.es;
  s.dta_off = dta.bx;
  // The screen is saved before anything else; failing there returns with nothing yet changed.
  if (s.restore_screen && save_screen(s.last_file, s.ems_allowed, true) != 0) {
    dos({.ax = 0x1A00, .dx = s.dta_off, .ds = s.dta_seg});
    return leave(kScreenNotSaved);
  }
  s.altered = false;
  s.dos_major = dos({.ax = 0x3000}).al();
  for (int n = 0; n < 255; ++n) {
    const pc::Regs v = dos({.ax = uint16_t(0x3500 | n)});
    s.saved[size_t(n)] = pc::far_ptr(v.es, v.bx);
  }
  s.multiplex = s.saved[0x2F] != 0;
  // The listener gets call 02h now and call 03h after the run.
  s.listener = s.multiplex && [] {
    const pc::Regs r = multiplex(0x01, at::kMuxnote, false);
    return r.ax == 0 && r.bx == 0;
  }();
  if (s.listener) multiplex(0x02, at::kMuxnote, false);
  s.keeper = s.multiplex && [] {
    const pc::Regs r = multiplex(0x00, at::kVectab, false);
    return r.ax == 0 && r.bx == 0;
  }();
  // The DOS busy flag's address, read by the keyboard handler before ending a program.
  const pc::Regs busy = dos({.ax = 0x3400});
  s.busy_seg = busy.es;
  s.busy_off = busy.bx;
  dos({.ax = 0x1A00, .dx = at::kTransferArea, .ds = s.seg});
  const pc::Regs video = intr(0x10, {.ax = 0x0F00});
  s.mode = video.al();
  s.columns = video.ah();
  s.page = video.bh();
  const pc::Regs cursor = intr(0x10, {.ax = 0x0300, .bx = uint16_t(s.page << 8)});
  s.cursor_pos = cursor.dx;
  s.cursor_shape = cursor.cx;
  // A visible cursor shape for the text modes while the command runs.
  if (s.mode < 4) intr(0x10, {.ax = 0x0100, .cx = 0x0607});
  if (s.mode == 7) intr(0x10, {.ax = 0x0100, .cx = 0x0C0D});

  int result = body(directories, kilobytes, command);
  // A positive error may leave storage allocated; a fatal negative result keeps it, since
  // fatal_end never returns.
  if (result > 0 && s.storage != Storage::kNone) release_storage();
  dos({.ax = 0x1A00, .dx = s.dta_off, .ds = s.dta_seg});

  if (s.listener) multiplex(0x03, at::kMuxnote, false);
  if (result < 0) fatal_end(-result);
  const pc::Regs now = intr(0x10, {.ax = 0x0F00});
  // The mode is set again only when the command changed it.
  if (now.al() != s.mode || now.ah() != s.columns) intr(0x10, {.ax = s.mode});
  if (s.restore_screen) {
    intr(0x10, {.ax = uint16_t(0x0500 | s.page)});
    intr(0x10, {.ax = 0x0200, .bx = uint16_t(s.page << 8), .dx = s.cursor_pos});
    intr(0x10, {.ax = 0x0100, .cx = s.cursor_shape});
    restore_screen();
  }
  if (s.altered) {
    s.altered = false;
    vectors_back();
  }
  return leave(result);
}

// Writes the image and reads it straight back with no memory given to DOS, so the resident part
// stays at home and is left out of the image.
int swap_out_and_back(const std::string& directories, uint16_t kilobytes) {
  State& s = state();
  s.home = s.seg = resident_home();
  s.moved = false;
  s.blocks.clear();
  s.flags.fill(0);
  s.file_handle = -1;
  s.saved[0x2F] = pc::the().machine().vector(0x2F);
  if (int e = scan()) return e;
  plan(kilobytes);
  if (s.move_resident) s.total -= kResidentParagraphs;  // nothing is freed: it stays at home
  s.move_resident = false;
  if (int e = write_image(directories)) return e;
  const int fatal = read_image();
  release_storage();
  return fatal;
}

std::string last_memory_file() { return state().last_file; }
char last_storage() {
  switch (state().last_storage) {
    case Storage::kExtended: return 'X';
    case Storage::kExpanded: return 'E';
    case Storage::kFile: return 'F';
    case Storage::kNone: break;
  }
  return 0;
}
char last_screen_storage() { return state().last_screen_storage; }

void reset() { state() = State{}; }

}  // namespace runner
