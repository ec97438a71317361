#include "platform/machine/machine.h"

#include <cstring>

#include "platform/machine/bios_data.h"

namespace pc {

Machine::Machine() : mem_(kMemorySize, 0) {
  // Every vector points at an IRET in the BIOS area until something installs a handler.
  for (int n = 0; n < 256; ++n) set_vector(n, 0xF000, 0xFF53);
  mem_[linear(0xF000, 0xFF53)] = 0xCF;
  poke16(bda::kSegment, bda::kKbdHead, bda::kKbdBuffer);
  poke16(bda::kSegment, bda::kKbdTail, bda::kKbdBuffer);
  poke16(bda::kSegment, bda::kKbdBufStart, bda::kKbdBuffer);
  poke16(bda::kSegment, bda::kKbdBufEnd, bda::kKbdBufferEnd);
  // Memory size in KB at 0040:0013.
  poke16(bda::kSegment, 0x13, 640);
}

uint16_t Machine::peek16(uint16_t seg, uint16_t off) const {
  return uint16_t(peek8(seg, off) | (peek8(seg, uint16_t(off + 1)) << 8));
}

void Machine::poke16(uint16_t seg, uint16_t off, uint16_t v) {
  poke8(seg, off, uint8_t(v));
  poke8(seg, uint16_t(off + 1), uint8_t(v >> 8));
}

uint32_t Machine::vector(int n) const {
  uint16_t off = peek16(0, uint16_t(n * 4));
  uint16_t seg = peek16(0, uint16_t(n * 4 + 2));
  return (uint32_t(seg) << 16) | off;
}

void Machine::set_vector(int n, uint16_t seg, uint16_t off) {
  poke16(0, uint16_t(n * 4), off);
  poke16(0, uint16_t(n * 4 + 2), seg);
}

void Machine::load_program(const std::string& program_path, const std::string& command_tail,
                           const std::vector<std::string>& environment) {
  // Environment block: strings, a closing 0, the count word 1, the program path.
  uint32_t at = linear(kEnvSegment, 0);
  const uint32_t end = linear(kPspSegment, 0) - 1;
  auto put = [&](const std::string& s) {
    for (char c : s) {
      if (at >= end) return;
      mem_[at++] = uint8_t(c);
    }
    if (at < end) mem_[at++] = 0;
  };
  std::memset(&mem_[at], 0, end - at);
  for (const auto& var : environment) put(var);
  mem_[at++] = 0;
  mem_[at++] = 1;
  mem_[at++] = 0;
  put(program_path);

  std::memset(ptr(kPspSegment, 0), 0, 256);
  poke8(kPspSegment, 0, 0xCD);  // INT 20h
  poke8(kPspSegment, 1, 0x20);
  poke16(kPspSegment, 2, 0xA000);  // first segment beyond the program
  poke16(kPspSegment, 0x2C, kEnvSegment);
  // Handle table: 20 entries, the five standard handles open.
  const uint8_t std_handles[5] = {1, 1, 1, 0, 2};
  for (int i = 0; i < 20; ++i) poke8(kPspSegment, uint16_t(0x18 + i), i < 5 ? std_handles[i] : 0xFF);
  poke16(kPspSegment, 0x32, 20);
  poke16(kPspSegment, 0x34, 0x18);
  poke16(kPspSegment, 0x36, kPspSegment);
  std::string tail = command_tail.substr(0, 126);
  poke8(kPspSegment, 0x80, uint8_t(tail.size()));
  for (size_t i = 0; i < tail.size(); ++i) poke8(kPspSegment, uint16_t(0x81 + i), uint8_t(tail[i]));
  poke8(kPspSegment, uint16_t(0x81 + tail.size()), 0x0D);
}

std::vector<std::string> Machine::environment() const {
  std::vector<std::string> vars;
  uint32_t at = linear(environment_segment(), 0);
  const uint32_t end = linear(kPspSegment, 0);
  while (at < end && mem_[at] != 0) {
    std::string s;
    while (at < end && mem_[at] != 0) s += char(mem_[at++]);
    ++at;
    vars.push_back(s);
  }
  return vars;
}

static std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

std::string Machine::getenv(const std::string& name) const {
  const std::string key = upper(name) + "=";
  for (const auto& v : environment())
    if (upper(v.substr(0, key.size())) == key) return v.substr(key.size());
  return "";
}

std::string Machine::program_path() const {
  uint32_t at = linear(environment_segment(), 0);
  const uint32_t end = linear(kPspSegment, 0);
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
  uint8_t n = peek8(kPspSegment, 0x80);
  std::string s;
  for (int i = 0; i < n; ++i) s += char(peek8(kPspSegment, uint16_t(0x81 + i)));
  return s;
}

}  // namespace pc
