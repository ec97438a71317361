/*
 * Boots the emulated PC for tests on a host folder. boot_small_pc turns SmallPcOptions into boot
 * options with the process environment switched off and drive C: on the folder. SmallPc owns a
 * temporary folder and boots on it, and on destruction it shuts the PC down and deletes the
 * folder.
 */
#include "tests/support/small_pc.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

pc::PC& boot_small_pc(const fs::path& folder, const SmallPcOptions& options, std::unique_ptr<pc::Console> console) {
  pc::BootOptions boot;
  boot.use_process_env = false;
  boot.host_env = options.settings;
  boot.host_env.push_back("PC_DRIVE_C=" + folder.string());
  // An absolute cwd replaces the folder, as std::filesystem's operator/ does.
  boot.host_cwd = (options.cwd.empty() ? folder : folder / options.cwd).string();
  if (!options.program.empty()) boot.host_program = (folder / options.program).string();
  boot.program_name = options.program_name;
  boot.args = options.args;
  boot.video_mode = options.video_mode;
  if (!console) console = std::make_unique<pc::HeadlessConsole>();
  return pc::boot(std::move(console), boot);
}

SmallPc::SmallPc(const std::string& name_prefix) {
  std::string pattern = "/tmp/" + name_prefix + "XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
  folder_ = pattern;
}

SmallPc::~SmallPc() {
  // Shuts down only when this object booted, so a SmallPc used just for its folder touches no PC
  // state.
  if (booted_) pc::shutdown();
  std::error_code ignored;
  // A test may have left read-only files or folders behind. Symbolic links are left alone:
  // the permissions would be those of what they point to, which may lie outside the folder.
  for (const auto& entry : fs::recursive_directory_iterator(folder_, ignored))
    if (!entry.is_symlink(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(folder_, ignored);
}

pc::PC& SmallPc::boot(const SmallPcOptions& options, std::unique_ptr<pc::Console> console) {
  // Cleared first so that a reboot on a caller's console does not keep the pointer from the
  // previous boot.
  headless_ = nullptr;
  if (!console) {
    auto headless = std::make_unique<pc::HeadlessConsole>();
    headless_ = headless.get();
    console = std::move(headless);
  }
  pc::PC& booted = boot_small_pc(folder_, options, std::move(console));
  booted_ = true;
  return booted;
}

}  // namespace test_support
