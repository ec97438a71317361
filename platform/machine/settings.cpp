/*
 * Turns the PC_ settings from lookup into a MachineSettings, one at a time in a fixed order, so
 * the first unreadable one is the one BadSetting names.
 */
#include "platform/machine/settings.h"

#include <cctype>

#include "platform/machine/memory_map.h"

namespace pc {

namespace {

// A whole number from `low` to `high`; an unset value gives `absent`.
unsigned number(const std::function<std::string(const std::string&)>& lookup, const char* name, unsigned absent,
                unsigned low, unsigned high, const char* what) {
  const std::string v = lookup(name);
  if (v.empty()) return absent;
  unsigned long n = 0;
  // Only digits, at most nine of them, are taken; this keeps std::stoul from overflowing and
  // refuses signs and spaces. An empty value counts as unset. PC_PROGRAM_KB=700 throws
  // "PC_PROGRAM_KB=700: kilobytes from 1 to 620".
  bool ok = v.size() <= 9;
  for (char c : v) ok = ok && std::isdigit(static_cast<unsigned char>(c));
  if (ok) n = std::stoul(v);
  if (!ok || n < low || n > high)
    throw BadSetting(std::string(name) + "=" + v + ": " + what + " from " + std::to_string(low) + " to " +
                     std::to_string(high));
  return unsigned(n);
}

bool flag(const std::function<std::string(const std::string&)>& lookup, const char* name) {
  return number(lookup, name, 0, 0, 1, "0 (absent) or 1 (present)") == 1;
}

}  // namespace

MachineSettings read_machine_settings(const std::function<std::string(const std::string&)>& lookup) {
  MachineSettings s;
  s.program_kb = number(lookup, "PC_PROGRAM_KB", layout::kDefaultProgramKb, 1, 620, "kilobytes");
  s.xms_kb = number(lookup, "PC_XMS_KB", 0, 0, 65535, "kilobytes");
  s.ems_kb = number(lookup, "PC_EMS_KB", 0, 0, 32768, "kilobytes");
  const std::string version = lookup("PC_EMS_VERSION");
  if (!version.empty()) {
    const bool ok = version.size() == 3 && std::isdigit(static_cast<unsigned char>(version[0])) &&
                    version[1] == '.' && std::isdigit(static_cast<unsigned char>(version[2]));
    if (!ok) throw BadSetting("PC_EMS_VERSION=" + version + ": a version such as 3.2 or 4.0");
    // The two digits become BCD, so "3.2" gives 32h; "4.00" and "10.0" are refused above.
    s.ems_version = uint8_t(((version[0] - '0') << 4) | (version[2] - '0'));
  }
  s.mouse = flag(lookup, "PC_MOUSE");
  s.muxnote = flag(lookup, "PC_MUXNOTE");
  s.vectab = flag(lookup, "PC_VECTAB");
  return s;
}

}  // namespace pc
