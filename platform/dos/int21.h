// The DOS services of INT 21h over the small PC's DOS (dos.h), memory blocks
// (memory_blocks.h) and processes (process.h). Arguments and results in registers and machine
// memory, as DOS documents them; failures set the carry flag with the error code in AX.
//
//   02h character out, 09h "$"-ended text out (both through BIOS teletype)
//   0Dh disk reset, 0Eh select drive (AL = drives), 19h current drive
//   1Ah / 2Fh set / get the transfer address, 25h / 35h set / get a vector
//   2Ah / 2Ch date / time, 30h version (5.0), 34h address of the busy flag (ES:BX)
//   36h free space (AX sectors per cluster or FFFFh, BX free clusters, CX bytes per sector,
//       DX clusters), 39h/3Ah/3Bh make / remove / change directory, 47h current directory
//       into DS:SI (DL drive, 0 = current)
//   3Ch create, 3Dh open, 3Eh close, 3Fh read, 40h write, 41h delete, 42h seek, 43h
//       attributes, 4Eh/4Fh find first / next into the transfer area, 56h rename
//   48h allocate, 49h free, 4Ah resize, 4B00h load and execute, 4Ch end, 4Dh return code,
//   51h / 62h the current program's segment prefix
#pragma once

#include <cstdint>
#include <functional>

namespace pc {

class PC;

// Places the INT 21h handler and points the vector at it (in a fresh machine).
void install_dos_services(PC& pc);

// What 4Ch does in the process that is not a child of anything (the program itself): the
// run-time makes it end the program in order. Without one the process exits.
void set_program_end_handler(std::function<void(int exit_code)> handler);

}  // namespace pc
