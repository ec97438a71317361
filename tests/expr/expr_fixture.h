// A test fixture for expressions: fresh variables and error policy, the error procedures
// replaced by recorders, and a small table of fields standing in for the current record.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/errors/errors.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"

namespace rt::testing {

// Fields of one record of one table; the layout token changes when `fields` is replaced.
class FakeFields : public FieldSource {
 public:
  struct Field {
    std::string name;
    Value value;
  };

  void set(std::vector<Field> fields) {
    fields_ = std::move(fields);
    ++token_;
  }
  void set_value(const std::string& name, Value v) {
    for (Field& f : fields_)
      if (f.name == name) f.value = std::move(v);
  }
  void add_alias(const std::string& alias, std::vector<Field> fields) { aliases_[alias] = std::move(fields); }

  uint64_t layout_token() const override { return fields_.empty() ? 0 : token_; }
  int field_index(std::string_view upper_name) const override {
    ++index_lookups;
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].name == upper_name) return int(i);
    return -1;
  }
  void field_value(int index, Value& out) const override { out = fields_[size_t(index)].value; }
  bool alias_field(std::string_view alias, std::string_view name, Value& out) const override {
    auto it = aliases_.find(std::string(alias));
    if (it == aliases_.end()) return false;
    for (const Field& f : it->second)
      if (f.name == name) {
        out = f.value;
        return true;
      }
    return false;
  }

  mutable int index_lookups = 0;

 private:
  std::vector<Field> fields_;
  std::map<std::string, std::vector<Field>> aliases_;
  uint64_t token_ = 100;
};

class ExprTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_variables();
    reset_errors();
    set_exact(false);
    set_field_source(&fields);
    install_recorders();
  }
  // After the program was ended: a fresh policy with the recorders again.
  void restart_policy() {
    reset_errors();
    install_recorders();
  }
  void install_recorders() {
    set_error_procedure(ErrorClass::kExpr, [this](const ErrorCall& c) {
      calls.push_back(c);
      return expr_result;
    });
    set_error_procedure(ErrorClass::kUndef, [this](const ErrorCall& c) {
      calls.push_back(c);
      if (on_undefined) return Value::boolean(on_undefined());
      return Value::boolean(false);
    });
  }
  void TearDown() override {
    set_field_source(nullptr);
    reset_errors();
    reset_variables();
  }

  // The value of a text; the test fails when evaluating it raised anything.
  Value eval_ok(const std::string& text) {
    size_t before = calls.size();
    Value v = eval_text(text);
    EXPECT_EQ(calls.size(), before) << text << ": " << (calls.empty() ? "" : calls.back().info);
    return v;
  }

  FakeFields fields;
  std::vector<ErrorCall> calls;
  Value expr_result = Value::number(-1);  // what EXPR_ERROR gives back
  std::function<bool()> on_undefined;      // UNDEF_ERROR's answer (none: false, the end)
};

}  // namespace rt::testing
