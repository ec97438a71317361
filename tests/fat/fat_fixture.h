// A small PC whose drive C: is a fresh temporary folder and whose diskette drives A: and B:
// keep their images in its folders A and B; helpers to run the independent FAT tools
// (fsck.fat from dosfstools, mtools) on an image.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/fat/diskettes.h"
#include "platform/fat/fat_format.h"
#include "platform/fat/fat_volume.h"
#include "platform/fat/format.h"
#include "platform/machine/settings.h"
#include "platform/pc.h"
#include "platform/terminal/headless_console.h"
#include "tests/support/small_pc.h"

namespace fs = std::filesystem;
using pc::err::kOk;

class FatTest : public ::testing::Test {
 protected:
  // Boots with C: = the temporary folder and the diskette folders inside it.
  pc::Dos& boot(std::vector<std::string> env = {}) {
    env.push_back("PC_FLOPPY_A=" + (root_ / "A").string());
    env.push_back("PC_FLOPPY_B=" + (root_ / "B").string());
    return small_pc_.boot({.settings = std::move(env)}).dos();
  }

  // A formatted disk in drive A: (inserted, then formatted as FORMAT would).
  pc::Dos& boot_formatted(const std::string& label = "") {
    auto& dos = boot();
    EXPECT_EQ(pc::insert_new_diskette(0), kOk);
    pc::fat::FormatOptions options;
    options.label = label;
    options.serial = 0x1234ABCD;
    pc::fat::FormatResult result;
    EXPECT_EQ(pc::format_diskette(0, options, result), kOk);
    return dos;
  }

  std::string image_a() const { return pc::diskette_image(0); }

  // Runs a host command line; its output (with standard error) and exit status.
  static int run(const std::string& command, std::string& output) {
    output.clear();
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // fsck.fat in its read-only mode: true when it finds nothing to repair.
  static ::testing::AssertionResult fsck_clean(const std::string& image) {
    std::string out;
    const int rc = run("fsck.fat -n '" + image + "'", out);
    if (rc == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fsck.fat -n exit " << rc << ":\n" << out;
  }
  static std::string mtools(const std::string& args, int* rc = nullptr) {
    std::string out;
    const int r = run("(MTOOLS_NO_VFAT=1 " + args + ")", out);
    if (rc) *rc = r;
    return out;
  }
  // A file of the image as mtools reads it.
  static std::string mcopy_out(const std::string& image, const std::string& name, int* rc = nullptr) {
    return mtools("mcopy -n -i '" + image + "' '::" + name + "' - 2>/dev/null", rc);
  }

  // Writes and reads whole files through DOS handles.
  static int put(pc::Dos& dos, const std::string& path, const std::string& data) {
    int h = -1;
    if (int e = dos.create(path, 0, h)) return e;
    size_t n = 0;
    int e = dos.write(h, data.data(), data.size(), n);
    if (e == kOk && n != data.size()) e = -1;
    const int c = dos.close(h);
    return e ? e : c;
  }
  static int get(pc::Dos& dos, const std::string& path, std::string& data) {
    int h = -1;
    data.clear();
    if (int e = dos.open(path, pc::OpenMode::kRead, h)) return e;
    char buf[7000];  // not a multiple of the sector size
    size_t n = 0;
    int e;
    while ((e = dos.read(h, buf, sizeof buf, n)) == kOk && n > 0) data.append(buf, n);
    dos.close(h);
    return e;
  }
  // Names a find first/next gives, in order.
  static std::vector<std::string> names(pc::Dos& dos, const std::string& pattern, uint8_t attributes = 0) {
    std::vector<std::string> out;
    pc::FindState st;
    pc::FindEntry e;
    for (int r = dos.find_first(pattern, attributes, st, e); r == kOk; r = dos.find_next(st, e)) out.push_back(e.name);
    return out;
  }

  static std::string pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
      x = x * 1103515245u + 12345u;
      c = char(x >> 16);
    }
    return s;
  }

  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  test_support::SmallPc small_pc_{"fat_test_"};
  const fs::path root_ = small_pc_.folder();
};
