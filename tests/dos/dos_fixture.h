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

namespace fs = std::filesystem;

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dos_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "SUB");
  }
  void TearDown() override {
    pc::shutdown();
    std::error_code ec;
    // Make read-only things removable again before cleaning up.
    for (auto& e : fs::recursive_directory_iterator(root_, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  // Boots with C: = the temporary folder plus extra settings; `cwd` relative to it.
  pc::Dos& boot(std::vector<std::string> env = {}, const std::string& cwd = "SUB",
                std::string program = "", std::vector<std::string> args = {}) {
    pc::BootOptions o;
    o.use_process_env = false;
    o.host_env = std::move(env);
    o.host_env.push_back("PC_DRIVE_C=" + root_.string());
    o.host_cwd = (root_ / cwd).string();
    o.host_program = std::move(program);
    o.args = std::move(args);
    auto console = std::make_unique<pc::HeadlessConsole>();
    console_ = console.get();
    return pc::boot(std::move(console), o).dos();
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

  fs::path root_;
  pc::HeadlessConsole* console_ = nullptr;
};
