/*
 * Implements the language's operators on Value. apply_binary sends the seven comparisons to
 * compare, handles "$", "+" and "-" by the kinds of the operands, and leaves the rest to plain
 * numbers. The set_* setters reset every other field of the result, so a Value reused across
 * evaluations keeps no content from an earlier kind; they clear the text rather than replace it.
 * Results may be written into the left operand, and the text paths check for that before they
 * overwrite it. Failures come back as a Status and are never raised here.
 */
#include "runtime/expr/operators.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rt::expr {

void set_bool(Value& out, bool b) {
  out.kind = Kind::kLogic;
  out.logic = b;
  out.width = out.decimals = 0;
  out.num = 0;
  out.date = 0;
  out.str.clear();
  out.arr.reset();
}

void set_num(Value& out, double n, int width, int decimals) {
  out.kind = Kind::kNum;
  out.num = n;
  out.width = int16_t(width);
  out.decimals = int16_t(decimals);
  out.logic = false;
  out.date = 0;
  out.str.clear();
  out.arr.reset();
}

void set_date(Value& out, int32_t day) {
  out.kind = Kind::kDate;
  out.date = day;
  out.logic = false;
  out.num = 0;
  out.width = out.decimals = 0;
  out.str.clear();
  out.arr.reset();
}

void set_chr(Value& out, std::string_view s) {
  out.kind = Kind::kChar;
  out.str.assign(s.data(), s.size());
  out.logic = false;
  out.num = 0;
  out.width = out.decimals = 0;
  out.date = 0;
  out.arr.reset();
}

void assign(Value& out, const Value& from) {
  if (&out != &from) out = from;
}

const char* binop_text(BinOp op) {
  switch (op) {
    case BinOp::kAdd: return "+";
    case BinOp::kSub: return "-";
    case BinOp::kMul: return "*";
    case BinOp::kDiv: return "/";
    case BinOp::kMod: return "%";
    case BinOp::kPow: return "**";
    case BinOp::kEq: return "=";
    case BinOp::kExactEq: return "==";
    case BinOp::kNe: return "<>";
    case BinOp::kLt: return "<";
    case BinOp::kLe: return "<=";
    case BinOp::kGt: return ">";
    case BinOp::kGe: return ">=";
    case BinOp::kContains: return "$";
  }
  return "?";
}

namespace {

// Only blanks count as trailing; tabs stay part of the text.
std::string_view without_trailing_blanks(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

int compare_bytes(std::string_view a, std::string_view b, size_t n) {
  // With n at zero memcmp is not called at all; a nonzero result is folded to -1 or 1 for holds.
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool is_ordering(BinOp op) {
  return op == BinOp::kEq || op == BinOp::kExactEq || op == BinOp::kNe || op == BinOp::kLt ||
         op == BinOp::kLe || op == BinOp::kGt || op == BinOp::kGe;
}

bool holds(BinOp op, int c) {
  switch (op) {
    case BinOp::kEq:
    case BinOp::kExactEq: return c == 0;
    case BinOp::kNe: return c != 0;
    case BinOp::kLt: return c < 0;
    case BinOp::kLe: return c <= 0;
    case BinOp::kGt: return c > 0;
    case BinOp::kGe: return c >= 0;
    default: return false;
  }
}

template <typename T>
int order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

Status compare(BinOp op, const Value& a, const Value& b, Value& out, bool exact) {
  // There is no conversion between kinds, so comparing "1" with 1 is a type mismatch.
  if (a.kind != b.kind) return Status::kTypeMismatch;
  int c = 0;
  switch (a.kind) {
    case Kind::kChar:
      if (op == BinOp::kExactEq) {
        // "==" ignores the exact setting: "AB " == "AB" is false.
        c = a.str == b.str ? 0 : 1;  // "==" wants the very same bytes
      } else {
        c = compare_text(a.str, b.str, exact);
      }
      break;
    case Kind::kNum: c = order(a.num, b.num); break;
    case Kind::kDate: c = order(a.date, b.date); break;
    case Kind::kLogic: c = order(int(a.logic), int(b.logic)); break;
    // Two nils are always equal, since c stays 0; "<" and the other orderings on nil fail.
    case Kind::kNil:
      if (op != BinOp::kEq && op != BinOp::kExactEq && op != BinOp::kNe) return Status::kTypeMismatch;
      break;
    // Arrays allow only "==", which compares the arr members directly.
    case Kind::kArray:
      if (op != BinOp::kExactEq) return Status::kTypeMismatch;
      c = a.arr == b.arr ? 0 : 1;
      break;
  }
  set_bool(out, holds(op, c));
  return Status::kOk;
}

// Decimals of an arithmetic result: the larger of the operands'.
int wider(const Value& a, const Value& b) { return std::max(a.decimals, b.decimals); }

}  // namespace

// Returns -1, 0 or 1. With exact on, "AB  " and "AB" are equal after trimming, and "ABC" against
// "AB" gives order(3, 2) = 1.
int compare_text(std::string_view left, std::string_view right, bool exact) {
  if (exact) {
    left = without_trailing_blanks(left);
    right = without_trailing_blanks(right);
    size_t n = std::min(left.size(), right.size());
    int c = compare_bytes(left, right, n);
    if (c != 0) return c;
    return order(left.size(), right.size());
  }
  size_t n = std::min(left.size(), right.size());
  int c = compare_bytes(left, right, n);
  if (c != 0) return c;
  // With exact off, "ABC" = "AB" holds, because only the first 2 bytes count, while "AB" = "ABC"
  // gives -1; an empty right text equals anything.
  return left.size() >= right.size() ? 0 : -1;
}

Status apply_binary(BinOp op, const Value& a, const Value& b, Value& out, bool exact) {
  if (is_ordering(op)) return compare(op, a, b, out, exact);
  switch (op) {
    case BinOp::kContains: {
      if (!a.is_char() || !b.is_char()) return Status::kTypeMismatch;
      // An empty left text is never found, even though it occurs in every text.
      bool found = !a.str.empty() && b.str.find(a.str) != std::string::npos;
      set_bool(out, found);
      return Status::kOk;
    }
    case BinOp::kAdd:
      if (a.is_char() && b.is_char()) {
        // When out is the left operand, the right text is appended in place; otherwise the left
        // text is copied in first.
        if (&out != &a) set_chr(out, a.str);
        out.str.append(b.str);
        return Status::kOk;
      }
      if (a.is_num() && b.is_num()) {
        // Width 0, and the larger number of decimals: 1.5 + 2.25 gives 2 decimals.
        set_num(out, a.num + b.num, 0, wider(a, b));
        return Status::kOk;
      }
      if (a.is_date() && b.is_num()) {
        // A date of 0 stays 0; the day count is rounded first, so adding 1.6 moves the date by 2
        // days.
        set_date(out, a.date == 0 ? 0 : int32_t(a.date + std::llround(b.num)));
        return Status::kOk;
      }
      if (a.is_num() && b.is_date()) {
        set_date(out, b.date == 0 ? 0 : int32_t(b.date + std::llround(a.num)));
        return Status::kOk;
      }
      return Status::kTypeMismatch;
    case BinOp::kSub:
      if (a.is_char() && b.is_char()) {
        // The left text's trailing blanks move to the end of the result.
        size_t kept = without_trailing_blanks(a.str).size();
        size_t blanks = a.str.size() - kept;
        if (&out != &a) set_chr(out, a.str);
        out.str.resize(kept);
        out.str.append(b.str);
        out.str.append(blanks, ' ');
        return Status::kOk;
      }
      if (a.is_num() && b.is_num()) {
        set_num(out, a.num - b.num, 0, wider(a, b));
        return Status::kOk;
      }
      if (a.is_date() && b.is_num()) {
        set_date(out, a.date == 0 ? 0 : int32_t(a.date - std::llround(b.num)));
        return Status::kOk;
      }
      if (a.is_date() && b.is_date()) {
        // The difference of two dates is a plain number of days with 0 decimals; a date of 0 gets
        // no special treatment here.
        set_num(out, double(a.date) - double(b.date));
        return Status::kOk;
      }
      return Status::kTypeMismatch;
    default: break;
  }
  if (!a.is_num() || !b.is_num()) return Status::kTypeMismatch;
  switch (op) {
    case BinOp::kMul: set_num(out, a.num * b.num, 0, a.decimals + b.decimals); return Status::kOk;
    case BinOp::kDiv:
      if (b.num == 0) return Status::kZeroDivide;
      // Division keeps at least 2 decimals: 7 / 2 gives 3.5 with 2 decimals.
      set_num(out, a.num / b.num, 0, std::max(2, wider(a, b)));
      return Status::kOk;
    case BinOp::kMod:
      if (b.num == 0) return Status::kZeroDivide;
      // fmod takes the sign of the left operand: -7 % 3 gives -1.
      set_num(out, std::fmod(a.num, b.num), 0, wider(a, b));
      return Status::kOk;
    case BinOp::kPow: {
      double r = std::pow(a.num, b.num);
      // 2 ** 3 keeps 0 decimals, while 2 ** -1 or 1.5 ** 2 gets at least 2.
      bool whole = a.decimals == 0 && b.decimals == 0 && b.num >= 0;
      set_num(out, r, 0, whole ? 0 : std::max(2, wider(a, b)));
      return Status::kOk;
    }
    default: break;
  }
  return Status::kTypeMismatch;
}

Status negate(const Value& operand, Value& out) {
  if (!operand.is_num()) return Status::kTypeMismatch;
  // Unlike the binary operators, negation keeps the operand's width and decimals.
  set_num(out, -operand.num, operand.width, operand.decimals);
  return Status::kOk;
}

}  // namespace rt::expr
