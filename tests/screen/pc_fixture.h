// A small PC booted on a fresh temporary folder as drive C:, with the headless console.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/terminal/headless_console.h"
#include "platform/pc.h"

namespace chooser_test {

class PcFixture : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/chooser-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    auto console = std::make_unique<pc::HeadlessConsole>();
    console_ = console.get();
    pc::BootOptions options;
    options.host_env = {"PC_DRIVE_C=" + dir_.string()};
    options.use_process_env = false;
    options.host_cwd = dir_.string();
    pc::boot(std::move(console), options);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes a host file below the C: folder.
  void write_file(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative, std::ios::binary) << bytes;
  }
  bool host_exists(const std::string& relative) const { return std::filesystem::exists(dir_ / relative); }

  std::filesystem::path dir_;
  pc::HeadlessConsole* console_ = nullptr;
};

}  // namespace chooser_test
