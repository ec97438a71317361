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
#include "tests/support/small_pc.h"

namespace chooser_test {

class PcFixture : public testing::Test {
 protected:
  void SetUp() override {
    small_pc_.boot();
    console_ = small_pc_.console();
  }

  // Writes a host file below the C: folder.
  void write_file(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative, std::ios::binary) << bytes;
  }
  bool host_exists(const std::string& relative) const { return std::filesystem::exists(dir_ / relative); }

  test_support::SmallPc small_pc_{"chooser-"};
  const std::filesystem::path dir_ = small_pc_.folder();
  pc::HeadlessConsole* console_ = nullptr;
};

}  // namespace chooser_test
