/*
 * Runs host commands for loop-device tests and builds on that. run_host runs a shell command
 * through popen and returns its exit status and its output merged with standard error.
 * loop_devices_unavailable checks root, /dev/loop-control and losetup in that order, and stops at
 * the first that is missing. LoopDevice attaches its file with losetup when it is built and
 * detaches it when it goes, and change_medium rewrites the file while it stays attached.
 */
#include "tests/support/loop_device.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace test_support {

int run_host(const std::string& command, std::string* output) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  if (output) *output = out;
  // A popen failure and a command ended by a signal both give -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string loop_devices_unavailable() {
  if (geteuid() != 0) return "loop devices need root";
  struct stat st;
  if (::stat("/dev/loop-control", &st) != 0) return "no /dev/loop-control";
  if (run_host("command -v losetup") != 0) return "losetup missing";
  return "";
}

void write_backing_file(const std::filesystem::path& file, uint64_t bytes, uint32_t seed) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::string block(65536, '\0');
  uint32_t x = seed;
  for (uint64_t done = 0; done < bytes; done += block.size()) {
    if (seed)
      for (char& c : block) {
        // Each byte is the low byte of one 32-bit xorshift step, and x carries on across blocks,
        // so the contents depend only on the seed.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
      }
    // The last block is cut short: 100000 bytes are written as 65536 and then 34464.
    out.write(block.data(), std::streamsize(std::min<uint64_t>(block.size(), bytes - done)));
  }
}

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

LoopDevice::LoopDevice(const std::filesystem::path& file, Options options) : file_(file) {
  std::string out;
  const std::string command = std::string("losetup -f --show") + (options.read_only ? " -r" : "") +
                              (options.partitions ? " -P" : "") + " '" + file.string() + "'";
  if (run_host(command, &out) != 0) {
    error_ = out;
    return;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  path_ = out;
  attached_ = true;
}

LoopDevice::~LoopDevice() {
  if (attached_) run_host("losetup -d " + path_);
}

bool LoopDevice::change_medium(const std::string& bytes) {
  if (!attached_) return false;
  // What the host still caches goes to the old medium, and nothing of it stays behind.
  if (run_host("blockdev --flushbufs " + path_) != 0) return false;
  {
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) return false;
  }
  // losetup -c makes the device take the file's new size, and the second flush drops blocks read
  // under the old contents.
  return run_host("losetup -c " + path_, &error_) == 0 && run_host("blockdev --flushbufs " + path_) == 0;
}

}  // namespace test_support
