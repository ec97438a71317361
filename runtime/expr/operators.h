// The operators of the expression language on values.
//
// Results are written into `out`, which may be the same object as the left operand (the
// evaluator reuses its buffers); the setters keep a text's buffer for the next evaluation.
#pragma once

#include <string>
#include <string_view>

#include "runtime/expr/value.h"

namespace rt::expr {

// How an operation ended; anything but kOk is raised by the evaluator with its model.
enum class Status { kOk, kTypeMismatch, kZeroDivide };

enum class BinOp {
  kAdd, kSub, kMul, kDiv, kMod, kPow,
  kEq, kExactEq, kNe, kLt, kLe, kGt, kGe, kContains,
};

// The text the error model shows for an operator ("+", "$", "**" ...).
const char* binop_text(BinOp op);

// Compares texts under "=": over the length of the right one, a shorter left one being less
// (exact comparison off); with exact comparison on, trailing blanks are ignored and the rest
// must agree completely. Negative, zero or positive.
int compare_text(std::string_view left, std::string_view right, bool exact);

Status apply_binary(BinOp op, const Value& left, const Value& right, Value& out, bool exact);
Status negate(const Value& operand, Value& out);

// Setters that keep the text buffer of `out` for later use.
void set_bool(Value& out, bool b);
void set_num(Value& out, double n, int width = 0, int decimals = 0);
void set_date(Value& out, int32_t day);
void set_chr(Value& out, std::string_view s);
// Copies `from` into `out`, reusing out's text buffer.
void assign(Value& out, const Value& from);

}  // namespace rt::expr
