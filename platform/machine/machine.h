// The small PC's memory: a 1 MB real-mode address space addressed as segment:offset (the map
// is in memory_map.h; all numbers little-endian, as on the PC).
//
// The bytes are a shared mapping of a memory file: a child process of the small PC (a DOS
// program) attaches to the same bytes, so that what it writes into memory or into the vector
// table is there when it returns, as on a PC.
//
//   PSP seg    a program segment prefix; its word at 2Ch names the environment block, 16h
//              the parent's segment prefix
//   env seg    the environment block: NAME=value strings, each ended by 0, a final 0,
//              then the word 1 and the program's full DOS path ended by 0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

constexpr uint32_t kMemorySize = 1u << 20;

constexpr uint32_t linear(uint16_t seg, uint16_t off) {
  return ((uint32_t(seg) << 4) + off) & (kMemorySize - 1);
}

class Machine {
 public:
  // With fd < 0, a fresh machine: memory zeroed, vectors at the BIOS's return, the BIOS data
  // area set up. Otherwise a child process's view of its parent's machine: the memory file
  // inherited as descriptor `fd`, nothing initialised.
  explicit Machine(int fd = -1);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The descriptor of the memory file (handed to child processes).
  int memory_fd() const { return fd_; }

  uint8_t* ptr(uint16_t seg, uint16_t off) { return &mem_[linear(seg, off)]; }
  const uint8_t* ptr(uint16_t seg, uint16_t off) const { return &mem_[linear(seg, off)]; }
  uint8_t peek8(uint16_t seg, uint16_t off) const { return mem_[linear(seg, off)]; }
  uint16_t peek16(uint16_t seg, uint16_t off) const;
  void poke8(uint16_t seg, uint16_t off, uint8_t v) { mem_[linear(seg, off)] = v; }
  void poke16(uint16_t seg, uint16_t off, uint16_t v);

  // Interrupt vector n as segment:offset.
  uint32_t vector(int n) const;
  void set_vector(int n, uint16_t seg, uint16_t off);

  // What DOS loads as the program.
  struct ProgramLoad {
    std::string name;          // as its memory block shows it: upper case, 8 characters at most
    std::string path;          // its full DOS path, written after its environment
    std::string command_tail;  // written at 80h of its segment prefix
    std::vector<std::string> environment;
    uint16_t paragraphs = 0;   // the size of its block
    std::string image;         // its load image: as many bytes as fit after the segment prefix
  };
  // Lays out DOS memory as at a program's start (memory_map.h): the system block, the primary
  // command processor, the program's environment and its block, free memory above. Writes the
  // segment prefix and the environment block.
  void load_program(const ProgramLoad& program);
  // The segment prefix of the program running in this process (DOS 51h). A child process
  // has its own.
  uint16_t psp_segment() const { return psp_; }
  void set_psp_segment(uint16_t psp) { psp_ = psp; }
  uint16_t environment_segment() const { return peek16(psp_, 0x2C); }
  std::vector<std::string> environment() const;
  // Value of NAME in the environment block ("" when absent); NAME matched without regard to case.
  std::string getenv(const std::string& name) const;
  std::string program_path() const;
  std::string command_tail() const;

  // Writes an environment block at `segment` (at most `paragraphs` long): the variables, a
  // closing 0, the count word 1 and the program path.
  void write_environment(uint16_t segment, uint16_t paragraphs, const std::vector<std::string>& environment,
                         const std::string& program_path);
  // Writes a segment prefix at `psp`: INT 20h, the top of memory, the parent, the environment,
  // a handle table of 20 with the five standard handles, the command tail at 80h.
  void write_psp(uint16_t psp, uint16_t parent, uint16_t environment, uint16_t memory_top,
                 const std::string& command_tail);

 private:
  uint32_t environment_end() const;

  uint8_t* mem_ = nullptr;
  int fd_ = -1;
  uint16_t psp_ = 0;
};

}  // namespace pc
