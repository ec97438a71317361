/*
 * Copies the current drive and the per-drive current directories between this process's DOS object
 * and a record in the shared DOS system block. A process publishes before handing control to a
 * child and adopts when it takes the record back. The record starts with a "DOSS" tag, so adopting
 * before anything was published changes nothing.
 */
#include "platform/dos/dos_state.h"

#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/machine/memory_map.h"
#include "platform/pc.h"

namespace pc {

namespace {
constexpr uint16_t kDrive = 4;
constexpr uint16_t kDirectories = 6;
// Each drive's slot is 66 bytes; drive d's starts at 6 + d × 66, so Z (d = 25) starts at 1656.
constexpr uint16_t kDirectoryBytes = 66;
}  // namespace

void publish_dos_state(PC& pc) {
  Machine& m = pc.machine();
  Dos& dos = pc.dos();
  std::memcpy(m.ptr(layout::kDosState, 0), "DOSS", 4);
  m.poke8(layout::kDosState, kDrive, uint8_t(dos.current_drive()));
  for (int d = 0; d < 26; ++d) {
    std::string dir;
    // Drive numbers here count from 1 (1 = A), unlike the loop's d. A drive that is missing or
    // refuses the query is stored as the root.
    if (!dos.drive_exists(d) || dos.current_directory(d + 1, dir) != 0) dir.clear();
    // At most 65 bytes are kept, so the zeroed slot always ends in at least one NUL.
    dir = dir.substr(0, kDirectoryBytes - 1);
    uint8_t* at = m.ptr(layout::kDosState, uint16_t(kDirectories + d * kDirectoryBytes));
    std::memset(at, 0, kDirectoryBytes);
    std::memcpy(at, dir.data(), dir.size());
  }
}

void adopt_dos_state(PC& pc) {
  Machine& m = pc.machine();
  Dos& dos = pc.dos();
  // Without the tag no record was ever written and the process keeps its own state.
  if (std::memcmp(m.ptr(layout::kDosState, 0), "DOSS", 4) != 0) return;
  const int saved_drive = dos.current_drive();
  for (int d = 0; d < 26; ++d) {
    if (!dos.drive_exists(d)) continue;
    const char* at = reinterpret_cast<const char*>(m.ptr(layout::kDosState, uint16_t(kDirectories + d * kDirectoryBytes)));
    // strnlen caps the read at 65 bytes, so a slot lacking its NUL still stays inside its 66
    // bytes.
    const std::string dir(at, strnlen(at, kDirectoryBytes - 1));
    // An empty slot becomes "C:\", the root; "GAMES" becomes "C:\GAMES".
    dos.change_directory(std::string(1, char('A' + d)) + ":\\" + dir);
  }
  // The drive held before the loop is put back first, and only then is the recorded drive applied.
  dos.set_current_drive(saved_drive);
  dos.set_current_drive(m.peek8(layout::kDosState, kDrive));
}

}  // namespace pc
