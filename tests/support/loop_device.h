// Loop devices over files in a temporary folder, so that real drives can be tested without
// touching any disk of the machine. Making one needs root and /dev/loop-control; where that is
// missing, tests skip with the reason loop_devices_unavailable() gives.
//
// A LoopDevice detaches its device when it goes, also when a test fails half way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace test_support {

// "" when loop devices can be made here, else why not.
std::string loop_devices_unavailable();

// A backing file of `bytes` bytes, each byte from a fixed sequence seeded by `seed` (0: zeros).
void write_backing_file(const std::filesystem::path& file, uint64_t bytes, uint32_t seed = 0);

// The bytes of a file, for comparing before and after.
std::string file_bytes(const std::filesystem::path& file);

class LoopDevice {
 public:
  struct Options {
    bool read_only = false;   // losetup -r
    bool partitions = false;  // losetup -P: the partition table in the file gets devices
  };
  LoopDevice(const std::filesystem::path& file, Options options);
  explicit LoopDevice(const std::filesystem::path& file) : LoopDevice(file, Options{}) {}
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool attached() const { return attached_; }
  const std::string& path() const { return path_; }  // "/dev/loopN", "" when losetup failed
  const std::string& error() const { return error_; }

  // Puts another medium into the drive: the backing file gets these bytes and the device its
  // new size (no bytes: an empty drive). The device node stays this test's own throughout.
  bool change_medium(const std::string& bytes);

 private:
  std::filesystem::path file_;
  std::string path_, error_;
  bool attached_ = false;
};

// A host command line: its exit status, and its output with standard error.
int run_host(const std::string& command, std::string* output = nullptr);

}  // namespace test_support

// Skips the test where loop devices cannot be made.
#define SKIP_WITHOUT_LOOP_DEVICES()                                                            \
  do {                                                                                         \
    if (const std::string why_ = test_support::loop_devices_unavailable(); !why_.empty())     \
      GTEST_SKIP() << why_;                                                                    \
  } while (0)
