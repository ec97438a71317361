// The parsed form of an expression: a tree of nodes held in one array, children by index,
// built-in functions bound when parsed. Each node keeps a scratch value whose text buffer
// is reused from one evaluation to the next, and a name keeps the field index it found for
// the current table layout, so a filter evaluated over many records neither re-parses nor
// allocates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/expr/expr.h"
#include "runtime/expr/operators.h"
#include "runtime/expr/value.h"

namespace rt::expr {

struct Builtin;

enum class NodeKind : uint8_t {
  kConstant,   // a literal: `constant`
  kName,       // a field of the current work area, else a variable
  kMemvar,     // "M->name": a variable only
  kAliasField, // "alias->name": a field of another work area
  kMacro,      // "&name": the expression held in a character variable
  kBinary,     // `binop` of kids[0] and kids[1]
  kAnd, kOr, kNot, kNegate,
  kBuiltin,    // a built-in function: `builtin`, arguments in kids
  kCall,       // a function of the program or platform by name
};

struct Node {
  NodeKind kind = NodeKind::kConstant;
  BinOp binop = BinOp::kAdd;
  std::vector<int> kids;
  Value constant;
  std::string key;      // names and calls: upper case, 10 characters
  std::string written;  // names and calls: as written in the text
  std::string alias;    // kAliasField: the alias in upper case
  const Builtin* builtin = nullptr;
  // Reused between evaluations.
  mutable Value scratch;
  mutable std::vector<Value> args;
  mutable uint64_t layout = 0;  // kName: the layout token the field index belongs to
  mutable int field = -1;
  mutable bool layout_known = false;
  mutable std::shared_ptr<const Prepared> macro;  // kMacro: the last text prepared
};

}  // namespace rt::expr

namespace rt {

class Prepared {
 public:
  std::string text;
  std::vector<expr::Node> nodes;
  int root = -1;
  mutable int busy = 0;  // evaluations of this expression running now
};

}  // namespace rt

namespace rt::expr {

// Parses `text`; false when it is not a well-formed expression (empty and blank texts too).
bool parse(const std::string& text, Prepared& out);

}  // namespace rt::expr
