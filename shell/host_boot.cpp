/*
 * Chooses the host folder for drive Z: before the small PC boots.
 */
#include "shell/host_boot.h"

#include <strings.h>

#include <filesystem>

namespace shell {

std::string default_cdrom_folder(const std::string& host_program, const char* z_setting) {
  if ((z_setting && *z_setting) || host_program.empty()) return "";
  namespace fs = std::filesystem;
  // When reading the folder fails, ec is set, the iterator is empty and the result stays "".
  std::error_code ec;
  const fs::path folder = fs::path(host_program).parent_path();
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (strcasecmp(entry.path().filename().c_str(), "CDROM") == 0 && entry.is_directory(ec))
      return entry.path().string();
  }
  return "";
}

}  // namespace shell
