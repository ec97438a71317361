// The small PC's machine settings, read from the host environment at boot:
//   PC_PROGRAM_KB   size of the program's own memory block in KB (default 480; 1 to 620)
//   PC_XMS_KB       extended memory driver with this much memory (absent or 0: none)
//   PC_EMS_KB       expanded memory driver with this much memory (absent or 0: none)
//   PC_EMS_VERSION  the version it reports, "3.2" or "4.0" style (default 4.0)
//   PC_MOUSE        1: a mouse driver is loaded (absent or 0: none)
//   PC_MUXNOTE      1: a resident program listening for run notifications on INT 2Fh
//   PC_VECTAB       1: a resident vector keeper on INT 2Fh
// A value that cannot be read is refused at boot with BadSetting, naming the setting.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace pc {

struct BadSetting : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct MachineSettings {
  unsigned program_kb = 480;
  unsigned xms_kb = 0;
  unsigned ems_kb = 0;
  uint8_t ems_version = 0x40;  // BCD: 40h = 4.0
  bool mouse = false;
  bool muxnote = false;
  bool vectab = false;
};

// Reads the settings through `lookup` (name -> value, "" when unset).
MachineSettings read_machine_settings(const std::function<std::string(const std::string&)>& lookup);

}  // namespace pc
