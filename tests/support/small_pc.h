// A small PC for tests, benchmarks and fuzz targets, booted with drive C: on a host folder and
// without the process environment: only the settings given here count.
//
//   test_support::SmallPc small_pc("dos_test_");   // makes /tmp/dos_test_XXXXXX
//   small_pc.boot({.settings = {"PC_PRINT=cat"}, .cwd = "SUB"});
//   ...                                            // the destructor removes the folder
//
// boot_small_pc() boots the same way on a folder that is not temporary (a collection on disk).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/terminal/console.h"
#include "platform/terminal/headless_console.h"

namespace test_support {

// Every member has a default, so that a caller names only what it changes ({.cwd = "SUB"}).
struct SmallPcOptions {
  // More host environment (PC_* settings, COMSPEC ...). They come before the PC_DRIVE_C
  // setting of the folder, so a setting given here wins.
  std::vector<std::string> settings{};
  // The current directory, relative to the folder ("" is the folder itself; an absolute path
  // is taken as it is).
  std::string cwd{};
  // The program file as started on the host, relative to the folder like `cwd` ("" is none),
  // the name it gives itself, and its arguments.
  std::string program{};
  std::string program_name{};
  std::vector<std::string> args{};
  int video_mode = 3;
};

// Boots the small PC with drive C: on `folder`, on `console` (a headless console when null).
pc::PC& boot_small_pc(const std::filesystem::path& folder, const SmallPcOptions& options = {},
                      std::unique_ptr<pc::Console> console = nullptr);

class SmallPc {
 public:
  // Makes the temporary folder /tmp/<name_prefix>XXXXXX; throws std::runtime_error when it cannot.
  explicit SmallPc(const std::string& name_prefix = "small_pc_");
  // Shuts the PC down when this booted it, and removes the folder with everything below it
  // (read-only entries too).
  ~SmallPc();
  SmallPc(const SmallPc&) = delete;
  SmallPc& operator=(const SmallPc&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // Boots (again) on the folder; see boot_small_pc.
  pc::PC& boot(const SmallPcOptions& options = {}, std::unique_ptr<pc::Console> console = nullptr);
  // The headless console of the last boot, null when the caller gave the console.
  pc::HeadlessConsole* console() const { return headless_; }

 private:
  std::filesystem::path folder_;
  pc::HeadlessConsole* headless_ = nullptr;
  bool booted_ = false;
};

}  // namespace test_support
