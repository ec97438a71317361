// Where things lie in the small PC's first megabyte, and the memory control block chain DOS
// keeps at start. All segments are paragraphs (16 bytes).
//
//   0000:0000  interrupt vector table, 256 far pointers
//   0040:0000  BIOS data area (bios_data.h)
//   0100       MCB of the DOS system block (owner 0008h), data 0101h-01FFh:
//     0101:0000  the expanded memory driver's device header ("EMMXXXX0" at offset 0Ah)
//     0110:0000  the vector keeper's table: 256 far pointers (offset, segment)
//     0150:0000  the DOS state shared with child processes (dos_state.h)
//   0200       MCB of the primary command processor, its segment prefix at 0201h (its own parent)
//   0260       MCB of the primary command processor's environment, data 0261h
//   0280       MCB of the program's environment, data 0281h (4 KB)
//   0380       MCB of the program's block; its segment prefix at 0381h, the load image (the
//              bytes of its program file) from 0391h; size PC_PROGRAM_KB
//   ...        one free block ("Z") up to 9FFFh, the end of conventional memory (640 KB)
//   A000-BFFF  video memory (B000h monochrome, B800h colour text)
//   D000:0000  the expanded memory page frame, four 16 KB pages
//   F000:0000  BIOS: the far addresses of the small PC's built-in interrupt handlers
//
// An MCB is one paragraph before its block: type byte 'M' (4Dh, more follow) or 'Z' (5Ah, the
// last), the owner's segment prefix (0 = free, 8 = DOS) as a word at 1, the size in paragraphs
// as a word at 3, and (DOS 4 and later) the owner's name in bytes 8-15.
#pragma once

#include <cstdint>

namespace pc::layout {

constexpr uint16_t kSystemMcb = 0x0100;
constexpr uint16_t kSystemOwner = 0x0008;
constexpr uint16_t kEmmDevice = 0x0101;
constexpr uint16_t kVectorKeeperTable = 0x0110;
constexpr uint16_t kDosState = 0x0150;
constexpr uint16_t kShellMcb = 0x0200;
constexpr uint16_t kShellPsp = 0x0201;
constexpr uint16_t kShellSize = 0x005F;
constexpr uint16_t kShellEnvMcb = 0x0260;
constexpr uint16_t kShellEnvSize = 0x001F;
constexpr uint16_t kProgramEnvMcb = 0x0280;
constexpr uint16_t kProgramEnv = 0x0281;
constexpr uint16_t kProgramEnvSize = 0x00FF;
constexpr uint16_t kProgramMcb = 0x0380;
constexpr uint16_t kProgramPsp = 0x0381;
constexpr uint16_t kMemoryTop = 0xA000;  // first paragraph beyond conventional memory
constexpr uint16_t kEmsFrame = 0xD000;
constexpr uint16_t kBiosSegment = 0xF000;

// The program segment prefix: the 256 bytes DOS puts before every program it loads.
namespace psp {
constexpr uint16_t kExitCall = 0x00;        // INT 20h
constexpr uint16_t kMemoryTop = 0x02;       // first paragraph beyond the program's memory
constexpr uint16_t kTerminate = 0x0A;       // terminate address (offset, segment): INT 22h
constexpr uint16_t kParent = 0x16;          // the parent's segment prefix
constexpr uint16_t kHandles = 0x18;         // the 20-entry handle table of a new prefix
constexpr uint16_t kEnvironment = 0x2C;     // segment of the environment block
constexpr uint16_t kSavedStack = 0x2E;      // stack (offset, segment) at the last DOS call
constexpr uint16_t kHandleCount = 0x32;     // entries in the handle table
constexpr uint16_t kHandleTable = 0x34;     // the handle table (offset, segment)
constexpr uint16_t kDosCall = 0x50;         // INT 21h, RETF
constexpr uint16_t kCommandTail = 0x80;     // length byte, then the tail ended by CR
}  // namespace psp

// The program's block when PC_PROGRAM_KB is not set.
constexpr unsigned kDefaultProgramKb = 480;

}  // namespace pc::layout
