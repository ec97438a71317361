// A small PC whose drive C: is a fresh temporary folder, the table layer and the index
// functions started, and the error procedures replaced by recorders (an open error is not
// retried unless told; DB_ERROR and MISC_ERROR end the program as the program's own do).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/headless_console.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_names.h"
#include "runtime/index/index.h"
#include "runtime/tables/table.h"
#include "runtime/tables/workarea.h"
#include "tests/support/small_pc.h"

namespace index_test {

namespace fs = std::filesystem;

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    small_pc_.boot();
    console_ = small_pc_.console();
    rt::reset_errors();
    rt::reset_variables();
    rt::reset_tables();
    rt::tables_startup();
    rt::register_index_functions();
    rt::index_settings() = rt::IndexSettings{};
    rt::table_settings() = rt::TableSettings{};
    for (rt::ErrorClass c : {rt::ErrorClass::kExpr, rt::ErrorClass::kUndef, rt::ErrorClass::kMisc,
                             rt::ErrorClass::kOpen, rt::ErrorClass::kDb, rt::ErrorClass::kPrint})
      rt::set_error_procedure(c, [this, c](const rt::ErrorCall& call) {
        errors_.push_back(call);
        if (c == rt::ErrorClass::kDb || c == rt::ErrorClass::kMisc || c == rt::ErrorClass::kExpr) rt::end_program(1);
        return rt::Value::boolean(retries_left_-- > 0);
      });
  }

  void TearDown() override {
    rt::reset_tables();
    rt::reset_errors();
  }

  // Creates a table and opens it in the current area.
  void make_table(const std::string& name, const std::vector<rt::dbf::FieldSpec>& fields) {
    rt::dbf::Layout layout;
    ASSERT_EQ(rt::dbf::make_layout(fields, layout), rt::dbf::LayoutStatus::kOk);
    ASSERT_EQ(rt::Table::create(name, layout).dos_error, 0);
    rt::use(name);
    ASSERT_TRUE(rt::current_area().used());
  }

  // Appends a record with the given field values.
  void add(const std::vector<std::pair<std::string, rt::Value>>& values) {
    rt::WorkArea& a = rt::current_area();
    a.append_blank();
    for (const auto& [field, value] : values) a.replace(field, value);
    a.flush();
  }

  // Record numbers in the area's order, from the top.
  std::vector<uint32_t> walk() {
    std::vector<uint32_t> out;
    rt::WorkArea& a = rt::current_area();
    for (a.go_top(); !a.eof(); a.skip(1)) out.push_back(a.recno());
    return out;
  }

  std::string host_bytes(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write_host(const std::string& name, const std::string& bytes) const {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  // Files of the folder whose names begin with `prefix` (leftover temporary files).
  std::vector<std::string> files_starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root_))
      if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename().string());
    return out;
  }

  template <typename F>
  bool ends_program(F body) {
    try {
      body();
    } catch (const rt::ProgramEnd&) {
      return true;
    }
    return false;
  }

  test_support::SmallPc small_pc_{"index_test_"};
  const fs::path root_ = small_pc_.folder();
  pc::HeadlessConsole* console_ = nullptr;
  std::vector<rt::ErrorCall> errors_;
  int retries_left_ = 0;
};

}  // namespace index_test
