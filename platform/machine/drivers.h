// The memory and mouse drivers of the small PC and the two resident multiplex programs, each
// present or absent by a setting (settings.h), each answering the calls its published
// interface documents.
//
// Extended memory (XMS 2.00): INT 2Fh AX=4300h answers AL=80h; AX=4310h gives the driver's
// entry point in ES:BX, called far with the function in AH:
//   00h version: AX=0200h, BX driver revision, DX=0 (no high memory area)
//   08h free memory: AX largest block in KB, DX total free KB (BL=A0h when none)
//   09h allocate DX KB: AX=1 and DX=handle; AX=0 with BL=A0h (not enough) or A1h (no handle)
//   0Ah free handle DX: AX=1; AX=0 with BL=A2h for a bad handle
//   0Bh move DS:SI -> {length 32, source handle 16, source offset 32, destination handle 16,
//       destination offset 32}; handle 0 is conventional memory with the offset given as
//       offset then segment. AX=1, or AX=0 with BL=A3h/A5h (bad source/destination handle),
//       A4h/A6h (offset beyond the block), A7h (odd length or beyond the block)
// Expanded memory (LIM EMS): the device "EMMXXXX0" at offset 0Ah of the INT 67h segment;
// functions in AH, status in AH (0 = done):
//   40h status; 41h page frame in BX (D000h); 42h BX free pages, DX total pages;
//   43h allocate BX pages -> DX handle (85h no handle, 87h more than total, 88h more than
//       free, 89h zero pages); 44h map logical page BX of handle DX into physical page AL
//       (BX=FFFFh unmaps; 83h bad handle, 8Ah bad logical page, 8Bh bad physical page);
//   45h free handle DX; 46h version in AL (BCD, the setting); 47h/48h save/restore the
//   mapping for handle DX (8Dh already saved, 8Eh nothing saved);
//   4E00h mapping to ES:DI, 4E01h from DS:SI, 4E02h both, 4E03h its size in AL (not in
//       versions below 3.2: 84h).
//   Pages are mapped by copying: the frame holds the page's bytes while it is mapped and they
//   are written back when it is unmapped or another page takes its place.
// Mouse (INT 33h): 00h reset (AX=FFFFh, BX=2 buttons), 01h show, 02h hide, 15h state size in
//   BX, 16h save the state to ES:DX, 17h restore it from ES:DX.
// Multiplex programs on INT 2Fh with AH=CBh:
//   listener: AL=01h with DS:DX -> "Muxnote" answers AX=0, BX=0; AL=02h/03h with "Muxnote"
//     are the run's begin and end notifications, which it counts;
//   vector keeper: AL=00h with DS:DX -> "VECTAB()" answers AX=0, BX=0; AL=02h with ES:DI ->
//     "Runsav" answers AX=BX=DX=0 and ES:CX -> its table of 256 far pointers (0:0 = no value).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/machine/interrupts.h"
#include "platform/machine/settings.h"

namespace pc {

class PC;

class ExtendedMemory {
 public:
  ExtendedMemory(Machine& m, unsigned kb) : m_(m), total_kb_(kb) {}
  void call(Regs& r);
  unsigned free_kb() const;
  size_t handles() const { return blocks_.size(); }

 private:
  bool locate(uint16_t handle, uint32_t offset, uint32_t length, uint8_t*& at);
  Machine& m_;
  unsigned total_kb_;
  std::map<uint16_t, std::vector<uint8_t>> blocks_;
  uint16_t next_handle_ = 1;
};

class ExpandedMemory {
 public:
  static constexpr uint32_t kPage = 16 * 1024;
  ExpandedMemory(Machine& m, unsigned kb, uint8_t version) : m_(m), total_pages_(kb / 16), version_(version) {}
  void call(Regs& r);
  unsigned free_pages() const;

 private:
  struct Slot {
    uint16_t handle = 0;
    uint16_t logical = 0xFFFF;  // FFFFh: nothing mapped
  };
  using Map = std::array<Slot, 4>;
  void map(int physical, uint16_t handle, uint16_t logical);
  void put_map(const Map& m);
  uint8_t* frame(int physical) { return m_.ptr(uint16_t(0xD000 + physical * 0x400), 0); }

  Machine& m_;
  unsigned total_pages_;
  uint8_t version_;
  std::map<uint16_t, std::vector<std::vector<uint8_t>>> handles_;
  std::map<uint16_t, Map> saved_;
  Map mapped_{};
  uint16_t next_handle_ = 1;
};

class Mouse {
 public:
  struct State {
    int16_t visible = -1;  // shown when 0, hidden below
    uint16_t x = 320, y = 100;
    uint16_t buttons = 0;
  };
  explicit Mouse(Machine& m) : m_(m) {}
  void call(Regs& r);
  const State& state() const { return state_; }
  void move_to(uint16_t x, uint16_t y) { state_.x = x; state_.y = y; }

 private:
  Machine& m_;
  State state_;
};

class MultiplexPrograms {
 public:
  MultiplexPrograms(Machine& m, bool listener, bool keeper) : m_(m), listener_(listener), keeper_(keeper) {}
  // True when the call was for one of them (answered); false passes it on.
  bool call(Regs& r);
  int begins() const { return begins_; }
  int ends() const { return ends_; }
  // The keeper's value for vector n (0 = none).
  void set_keeper_value(int n, uint32_t far);

 private:
  bool text_at(uint16_t seg, uint16_t off, const char* text) const;
  Machine& m_;
  bool listener_, keeper_;
  int begins_ = 0, ends_ = 0;
};

// The drivers a PC boots with; each pointer is null when the driver is absent.
struct Drivers {
  std::unique_ptr<ExtendedMemory> xms;
  std::unique_ptr<ExpandedMemory> ems;
  std::unique_ptr<Mouse> mouse;
  std::unique_ptr<MultiplexPrograms> multiplex;
};

// Installs the drivers the settings ask for: places their handlers, points INT 2Fh (in front
// of the BIOS's), 33h and 67h at them, writes the expanded memory device header. Vectors are
// set only in a fresh machine; a child process finds them set.
void install_drivers(PC& pc, const MachineSettings& settings, Drivers& out);

}  // namespace pc
