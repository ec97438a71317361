// A small PC whose drive C: is a fresh temporary folder, with the table layer started and the
// error procedures replaced by recorders (the open error answers "do not retry" unless told).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/headless_console.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_ops.h"
#include "runtime/tables/workarea.h"
#include "tests/support/small_pc.h"

namespace tables_test {

namespace fs = std::filesystem;

class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    small_pc_.boot();
    console_ = small_pc_.console();
    rt::reset_errors();
    rt::reset_variables();
    rt::reset_tables();
    rt::tables_startup();
    for (rt::ErrorClass c : {rt::ErrorClass::kExpr, rt::ErrorClass::kUndef, rt::ErrorClass::kMisc,
                             rt::ErrorClass::kOpen, rt::ErrorClass::kDb, rt::ErrorClass::kPrint})
      rt::set_error_procedure(c, [this](const rt::ErrorCall& call) {
        errors_.push_back(call);
        return retries_left_-- > 0 ? rt::Value::boolean(true) : rt::Value::boolean(false);
      });
  }

  void TearDown() override {
    rt::reset_tables();
    rt::reset_errors();
  }

  std::string host_bytes(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write_host(const std::string& name, const std::string& bytes) const {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  bool host_exists(const std::string& name) const { return fs::exists(root_ / name); }

  // Runs `body`, which is expected to end the program (a failure whose procedure ends it).
  template <typename F>
  bool ends_program(F body) {
    try {
      body();
    } catch (const rt::ProgramEnd&) {
      return true;
    }
    return false;
  }

  test_support::SmallPc small_pc_{"tables_test_"};
  const fs::path root_ = small_pc_.folder();
  pc::HeadlessConsole* console_ = nullptr;
  std::vector<rt::ErrorCall> errors_;
  int retries_left_ = 0;
};

// Little-endian numbers and padded texts for building expected file bytes.
inline std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string le32(uint32_t v) {
  return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}
inline std::string padded(const std::string& s, size_t n, char fill = ' ') {
  std::string r = s.substr(0, n);
  r.append(n - r.size(), fill);
  return r;
}

}  // namespace tables_test
