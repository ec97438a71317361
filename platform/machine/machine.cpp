/*
 * Backs the Machine with a 1 MB memory file mapped shared, so that a process built from the
 * inherited descriptor sees and changes the same bytes. A fresh machine gets its vector table and
 * BIOS data area set up here. load_program then writes the memory control block chain, the two
 * segment prefixes, both environment blocks and the load image. The readers (environment, getenv,
 * program_path, command_tail) all go through psp_, so they describe whichever prefix load_program
 * or set_psp_segment set last. Words are stored low byte first through peek16 and poke16.
 */
#include "platform/machine/machine.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/dos/dos_names.h"
#include "platform/machine/bios_data.h"
#include "platform/machine/memory_map.h"

namespace pc {

namespace {

// MAP_SHARED is what lets a child process mapping the same descriptor see these writes. A failure
// throws std::runtime_error carrying the errno text.
uint8_t* map_memory(int fd) {
  // Populated at once: one call instead of a fault for every page a program touches.
  void* p = ::mmap(nullptr, kMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (p == MAP_FAILED) throw std::runtime_error(std::string("cannot map the PC's memory: ") + std::strerror(errno));
  return static_cast<uint8_t*>(p);
}

}  // namespace

Machine::Machine(int fd) {
  // A descriptor from the parent is adopted as it is: its memory already holds the parent's state,
  // so nothing is written.
  if (fd >= 0) {
    fd_ = fd;
    mem_ = map_memory(fd_);
    return;
  }
  // ftruncate extends the new file to 1 MB of zero bytes, so anything not set below starts as 0.
  fd_ = ::memfd_create("pc-memory", MFD_CLOEXEC);
  if (fd_ < 0 || ::ftruncate(fd_, kMemorySize) != 0)
    throw std::runtime_error(std::string("cannot make the PC's memory: ") + std::strerror(errno));
  mem_ = map_memory(fd_);
  // Every vector points at an IRET in the BIOS area until something installs a handler.
  for (int n = 0; n < 256; ++n) set_vector(n, 0xF000, 0xFF53);
  // 0CFh is the IRET opcode. With every vector aimed at F000:FF53, an interrupt that nobody
  // handles returns at once.
  mem_[linear(0xF000, 0xFF53)] = 0xCF;
  // Head and tail both at the buffer's start mean the type-ahead buffer is empty.
  poke16(bda::kSegment, bda::kKbdHead, bda::kKbdBuffer);
  poke16(bda::kSegment, bda::kKbdTail, bda::kKbdBuffer);
  poke16(bda::kSegment, bda::kKbdBufStart, bda::kKbdBuffer);
  poke16(bda::kSegment, bda::kKbdBufEnd, bda::kKbdBufferEnd);
  // Memory size in KB at 0040:0013.
  poke16(bda::kSegment, 0x13, 640);
}

// The descriptor is closed whether it was inherited or created, since the Machine owns it either
// way.
Machine::~Machine() {
  if (mem_) ::munmap(mem_, kMemorySize);
  if (fd_ >= 0) ::close(fd_);
}

// off + 1 wraps inside the 16-bit offset, so a word at offset FFFFh takes its high byte from
// offset 0 of the same segment.
uint16_t Machine::peek16(uint16_t seg, uint16_t off) const {
  return uint16_t(peek8(seg, off) | (peek8(seg, uint16_t(off + 1)) << 8));
}

void Machine::poke16(uint16_t seg, uint16_t off, uint16_t v) {
  poke8(seg, off, uint8_t(v));
  poke8(seg, uint16_t(off + 1), uint8_t(v >> 8));
}

// The offset is the word at 0000:n*4 and the segment is the word after it; F000:FF53 comes back as
// F000FF53h.
uint32_t Machine::vector(int n) const {
  uint16_t off = peek16(0, uint16_t(n * 4));
  uint16_t seg = peek16(0, uint16_t(n * 4 + 2));
  return (uint32_t(seg) << 16) | off;
}

void Machine::set_vector(int n, uint16_t seg, uint16_t off) {
  poke16(0, uint16_t(n * 4), off);
  poke16(0, uint16_t(n * 4 + 2), seg);
}

// The whole block is zeroed first, so unwritten bytes are 0. Example with the one variable A=1 and
// path C:\P.EXE: bytes 0-3 hold A=1 and its 0, byte 4 the closing 0, bytes 5-6 the word 1, and the
// path starts at byte 7.
void Machine::write_environment(uint16_t segment, uint16_t paragraphs, const std::vector<std::string>& environment,
                                const std::string& program_path) {
  uint32_t at = linear(segment, 0);
  const uint32_t end = at + uint32_t(paragraphs) * 16;
  std::memset(&mem_[at], 0, end - at);
  auto put = [&](const std::string& s) {
    for (char c : s) {
      // Copying stops four bytes short of the end, so the closing 0 and the count word still fit
      // after a string that is cut.
      if (at + 4 >= end) return;
      mem_[at++] = uint8_t(c);
    }
    if (at < end) mem_[at++] = 0;
  };
  for (const auto& var : environment) put(var);
  if (environment.empty()) ++at;  // an empty environment is a lone 0
  // Without three bytes left for the closing 0 and the word 1, the block ends after the variables
  // and no path is written.
  if (at + 3 > end) return;
  mem_[at++] = 0;
  mem_[at++] = 1;
  mem_[at++] = 0;
  put(program_path);
}

void Machine::write_psp(uint16_t psp, uint16_t parent, uint16_t environment, uint16_t memory_top,
                        const std::string& command_tail) {
  std::memset(ptr(psp, 0), 0, 256);
  poke8(psp, layout::psp::kExitCall, 0xCD);  // INT 20h
  poke8(psp, layout::psp::kExitCall + 1, 0x20);
  poke16(psp, layout::psp::kMemoryTop, memory_top);
  poke16(psp, layout::psp::kTerminate, 0x0000);  // INT 22h at start: the parent's, 0:0 here
  poke16(psp, layout::psp::kTerminate + 2, parent);
  poke16(psp, layout::psp::kParent, parent);
  poke16(psp, layout::psp::kEnvironment, environment);
  // Handle table: 20 entries, the five standard handles open.
  const uint8_t std_handles[5] = {1, 1, 1, 0, 2};
  for (int i = 0; i < 20; ++i) poke8(psp, uint16_t(layout::psp::kHandles + i), i < 5 ? std_handles[i] : 0xFF);
  poke16(psp, layout::psp::kHandleCount, 20);
  poke16(psp, layout::psp::kHandleTable, layout::psp::kHandles);
  poke16(psp, layout::psp::kHandleTable + 2, psp);
  poke8(psp, layout::psp::kDosCall, 0xCD);  // INT 21h, RETF: the DOS call entry
  poke8(psp, layout::psp::kDosCall + 1, 0x21);
  poke8(psp, layout::psp::kDosCall + 2, 0xCB);
  // At most 126 characters: with the length byte at 80h, that puts the CR at FFh, the prefix's
  // last byte. A tail of " /X" gives length 3 at 80h and the CR at 84h.
  const std::string tail = command_tail.substr(0, 126);
  poke8(psp, layout::psp::kCommandTail, uint8_t(tail.size()));
  for (size_t i = 0; i < tail.size(); ++i) poke8(psp, uint16_t(layout::psp::kCommandTail + 1 + i), uint8_t(tail[i]));
  poke8(psp, uint16_t(0x81 + tail.size()), 0x0D);
}

namespace {
// The paragraph is cleared first, so a name shorter than 8 characters ends in 0. An 8-character
// name fills bytes 8-15 with no terminator.
void write_mcb(Machine& m, uint16_t mcb, char type, uint16_t owner, uint16_t size, const char* name) {
  std::memset(m.ptr(mcb, 0), 0, 16);
  m.poke8(mcb, 0, uint8_t(type));
  m.poke16(mcb, 1, owner);
  m.poke16(mcb, 3, size);
  for (int i = 0; i < 8 && name[i]; ++i) m.poke8(mcb, uint16_t(8 + i), uint8_t(name[i]));
}
}  // namespace

void Machine::load_program(const ProgramLoad& program) {
  using namespace layout;
  // The program's block may not reach beyond conventional memory; one free paragraph at least
  // stays above it for the last MCB.
  const uint16_t room = uint16_t(kMemoryTop - kProgramPsp - 1);
  // room is A000h - 0381h - 1 = 9C7Eh paragraphs. The floor of 20h leaves room for the
  // 10h-paragraph prefix plus 100h bytes of image.
  const uint16_t size = std::min<uint16_t>(std::max<uint16_t>(program.paragraphs, 0x20), room);
  write_mcb(*this, kSystemMcb, 'M', kSystemOwner, uint16_t(kShellMcb - kSystemMcb - 1), "SC");
  write_mcb(*this, kShellMcb, 'M', kShellPsp, kShellSize, "COMMAND");
  write_mcb(*this, kShellEnvMcb, 'M', kShellPsp, kShellEnvSize, "");
  write_mcb(*this, kProgramEnvMcb, 'M', kProgramPsp, kProgramEnvSize, "");
  // Example: 1E00h paragraphs put the free MCB at 2181h with 7E7Eh paragraphs. A size of 9C7Eh
  // puts it at 9FFFh, so no free block is written and the program's block becomes the last one,
  // 'Z'.
  const uint16_t free_mcb = uint16_t(kProgramPsp + size);
  const bool free_block = free_mcb + 1u < kMemoryTop;
  write_mcb(*this, kProgramMcb, free_block ? 'M' : 'Z', kProgramPsp, size, program.name.c_str());
  if (free_block) write_mcb(*this, free_mcb, 'Z', 0, uint16_t(kMemoryTop - free_mcb - 1), "");

  // The primary command processor: its own parent, a small environment of its own.
  write_psp(kShellPsp, kShellPsp, uint16_t(kShellEnvMcb + 1), kMemoryTop, "");
  // The shell's environment gets the same variables, cut to fit its 1Fh paragraphs, and no program
  // path.
  write_environment(uint16_t(kShellEnvMcb + 1), kShellEnvSize, program.environment, "");

  write_environment(kProgramEnv, kProgramEnvSize, program.environment, program.path);
  write_psp(kProgramPsp, kShellPsp, kProgramEnv, uint16_t(kProgramPsp + size), program.command_tail);
  // The image goes after the 256-byte prefix and is cut to what the block holds: a size of 1E00h
  // allows 1DF0h * 16 = 1DF00h bytes.
  const size_t image_room = size_t(size - 0x10) * 16;
  const size_t n = std::min(image_room, program.image.size());
  std::memcpy(ptr(uint16_t(kProgramPsp + 0x10), 0), program.image.data(), n);
  // This is set last, so that the readers below see the program's prefix.
  psp_ = kProgramPsp;
}

// The end of the environment block: its MCB's size, bounded by conventional memory.
uint32_t Machine::environment_end() const {
  const uint16_t env = environment_segment();
  // A prefix with environment word 0 gives end 0, so environment() finds no variables.
  if (env == 0) return 0;
  // The size comes from the MCB one paragraph before the block. The cap at A0000h keeps a bad size
  // from reading past conventional memory.
  const uint16_t size = peek16(uint16_t(env - 1), 3);
  return std::min<uint32_t>(linear(env, 0) + uint32_t(size) * 16, uint32_t(layout::kMemoryTop) << 4);
}

std::vector<std::string> Machine::environment() const {
  std::vector<std::string> vars;
  uint32_t at = linear(environment_segment(), 0);
  const uint32_t end = environment_end();
  // Reading stops at an empty string (two 0 bytes in a row) or at the block's end; a string cut by
  // the end is still kept.
  while (at < end && mem_[at] != 0) {
    std::string s;
    while (at < end && mem_[at] != 0) s += char(mem_[at++]);
    ++at;
    vars.push_back(s);
  }
  return vars;
}

std::string Machine::getenv(const std::string& name) const {
  const std::string key = names::upper(name) + "=";
  for (const auto& v : environment())
    if (names::upper(v.substr(0, key.size())) == key) return v.substr(key.size());
  return "";
}

std::string Machine::program_path() const {
  uint32_t at = linear(environment_segment(), 0);
  const uint32_t end = environment_end();
  if (mem_[at] == 0) {
    at += 1;  // an empty environment is a lone 0
  } else {
    while (at + 1 < end && !(mem_[at] == 0 && mem_[at + 1] == 0)) ++at;
    at += 2;
  }
  at += 2;  // the count word
  std::string s;
  while (at < end && mem_[at] != 0) s += char(mem_[at++]);
  return s;
}

std::string Machine::command_tail() const {
  // Any length byte may sit at 80h; capping it at 126 keeps the read inside the prefix.
  uint8_t n = std::min<uint8_t>(peek8(psp_, 0x80), 126);
  std::string s;
  for (int i = 0; i < n; ++i) s += char(peek8(psp_, uint16_t(0x81 + i)));
  return s;
}

}  // namespace pc
