// The small PC's memory: a 1 MB real-mode address space addressed as segment:offset.
//
// Layout kept here (all numbers little-endian, as on the PC):
//   0000:0000  interrupt vector table, 256 far pointers
//   0040:0000  BIOS data area (video and keyboard fields, see bios_data.h)
//   PSP seg    the program segment prefix; its word at 2Ch names the environment block
//   env seg    the environment block: NAME=value strings, each ended by 0, a final 0,
//              then the word 1 and the program's full DOS path ended by 0
//   B000/B800  text video memory (monochrome / colour)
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
  Machine();

  uint8_t* ptr(uint16_t seg, uint16_t off) { return &mem_[linear(seg, off)]; }
  const uint8_t* ptr(uint16_t seg, uint16_t off) const { return &mem_[linear(seg, off)]; }
  uint8_t peek8(uint16_t seg, uint16_t off) const { return mem_[linear(seg, off)]; }
  uint16_t peek16(uint16_t seg, uint16_t off) const;
  void poke8(uint16_t seg, uint16_t off, uint8_t v) { mem_[linear(seg, off)] = v; }
  void poke16(uint16_t seg, uint16_t off, uint16_t v);

  // Interrupt vector n as segment:offset.
  uint32_t vector(int n) const;
  void set_vector(int n, uint16_t seg, uint16_t off);

  // Writes the program segment prefix (command tail at 80h) and the environment block.
  void load_program(const std::string& program_path, const std::string& command_tail,
                    const std::vector<std::string>& environment);
  uint16_t psp_segment() const { return kPspSegment; }
  uint16_t environment_segment() const { return peek16(kPspSegment, 0x2C); }
  std::vector<std::string> environment() const;
  // Value of NAME in the environment block ("" when absent); NAME matched without regard to case.
  std::string getenv(const std::string& name) const;
  std::string program_path() const;
  std::string command_tail() const;

  static constexpr uint16_t kEnvSegment = 0x0100;   // 4 KB for the environment block
  static constexpr uint16_t kPspSegment = 0x0200;   // the program begins here

 private:
  std::vector<uint8_t> mem_;
};

}  // namespace pc
