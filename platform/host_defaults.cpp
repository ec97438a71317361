/*
 * Works out which host folders drives Z: and C: get by default from the collection's folder, and
 * puts them into the environment. default_cdrom_folder looks for a CDROM subfolder,
 * default_system_folder checks whether the folder can be spelled as a DOS path, and
 * set_default_drives runs both and sets only the variables that are not already set.
 */
#include "platform/host_defaults.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace pc {

std::string default_cdrom_folder(const std::string& program_folder, const char* z_setting) {
  if ((z_setting && *z_setting) || program_folder.empty()) return "";
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = program_folder;
  // An unreadable or missing folder sets `ec` and the loop sees no entry, so the result is "".
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (strcasecmp(entry.path().filename().c_str(), "CDROM") == 0 && entry.is_directory(ec))
      return entry.path().string();
  }
  return "";
}

std::string default_system_folder(const std::string& program_folder, const char* c_setting) {
  if ((c_setting && *c_setting) || program_folder.empty()) return "";
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(program_folder).lexically_normal();
  // Counts the DOS spelling "\NAME\NAME": for /games/doom, 1 + 5 + 1 + 4 = 11, within the limit,
  // so "" is returned.
  size_t length = 1;  // the leading backslash
  bool first = true;
  for (const auto& part : folder.relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;
    if (!names::valid_name(name)) return folder.string();
    length += name.size() + (first ? 0 : 1);
    first = false;
  }
  return length > Dos::kMaxDirectory ? folder.string() : "";
}

void set_default_drives(const std::string& program_folder) {
  const std::string cdrom = default_cdrom_folder(program_folder, std::getenv("PC_DRIVE_Z"));
  if (!cdrom.empty()) setenv("PC_DRIVE_Z", cdrom.c_str(), 1);
  const std::string system = default_system_folder(program_folder, std::getenv("PC_DRIVE_C"));
  if (!system.empty()) setenv("PC_DRIVE_C", system.c_str(), 1);
}

}  // namespace pc
