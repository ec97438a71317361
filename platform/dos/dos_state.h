// The DOS state shared by the small PC's processes, kept in the DOS system block
// (layout::kDosState), so that a child process (a DOS program) starts with its parent's
// current drive and directories and the parent gets back what the child changed, as DOS keeps
// one current directory per drive for everybody.
//
//   offset 0    4 bytes   "DOSS"
//   offset 4    1 byte    current drive (0 = A)
//   offset 5    1 byte    the DOS busy flag (InDOS): its address is what DOS 34h gives
//   offset 6    26 x 66   the current directory of each drive ("" at the root; without drive
//                         and leading backslash), NUL-terminated
#pragma once

namespace pc {

class PC;

constexpr unsigned kDosStateBusyOffset = 5;

// Writes this process's current drive and directories into the shared record.
void publish_dos_state(PC& pc);
// Takes the current drive and directories from the shared record (when one was written).
void adopt_dos_state(PC& pc);

}  // namespace pc
