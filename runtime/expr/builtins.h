// The table of built-in functions: 72 names, each with its operation and its smallest and
// largest argument count. Pairs of names stand for one operation (IF/IIF, ISCOLOR/ISCOLOUR,
// LASTREC/RECCOUNT, LOCK/RLOCK, TRIM/RTRIM).
//
// Operations whose state lives in the table or screen layer (EOF, RECNO, ROW, INKEY ...) have
// no body here: that layer supplies them with register_function, and until it has, calling
// one raises "missing EXTERNAL".
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "runtime/expr/operators.h"
#include "runtime/expr/value.h"

namespace rt::expr {

using BuiltinBody = Status (*)(std::vector<Value>& args, Value& out);

struct Builtin {
  const char* name;
  int min_args;
  int max_args;
  BuiltinBody body;  // nullptr: supplied by register_function only
  int op;            // index of the entry whose operation this is (shared by pairs)
};

std::span<const Builtin> builtin_table();

// The entry a function name calls: the one equal to it, or, for a name of at least four
// characters, the first one that begins with it ("UPPE" is UPPER, "UPP" nothing). `key` is
// upper case. nullptr when none.
const Builtin* find_builtin(std::string_view key);

// The entry named exactly `key`, for registering an operation.
const Builtin* builtin_named(std::string_view key);

// Index of IF's operation, which the evaluator runs itself (only the chosen branch).
int if_op();

}  // namespace rt::expr
