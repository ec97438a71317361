// A small PC whose drive C: is a fresh temporary folder, booted in <tmp>/SUB.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/terminal/headless_console.h"
#include "platform/pc.h"
#include "tests/support/small_pc.h"

namespace fs = std::filesystem;

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root_ / "SUB"); }

  // Boots with C: = the temporary folder plus extra settings; `cwd` and `program` relative to it.
  pc::Dos& boot(std::vector<std::string> env = {}, const std::string& cwd = "SUB", std::string program = "",
                std::vector<std::string> args = {}) {
    pc::Dos& dos =
        small_pc_.boot({.settings = std::move(env), .cwd = cwd, .program = std::move(program), .args = std::move(args)})
            .dos();
    console_ = small_pc_.console();
    return dos;
  }

  void put(const fs::path& rel, const std::string& data) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << data;
  }
  std::string get(const fs::path& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Host names in a folder, sorted.
  std::vector<std::string> host_names(const fs::path& rel = "") const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(root_ / rel)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  test_support::SmallPc small_pc_{"dos_test_"};
  const fs::path root_ = small_pc_.folder();
  pc::HeadlessConsole* console_ = nullptr;
};
