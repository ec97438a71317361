// Values of the run-time: character (code page 437 bytes, up to 65535), numeric (a double
// with a display width and a count of decimals), date (a day number, 0 the blank date),
// logical, array (shared, 1-based for the program), and nil (no value).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rt {

enum class Kind : uint8_t { kNil, kChar, kNum, kDate, kLogic, kArray };

struct Value;
using Array = std::vector<Value>;

struct Value {
  Kind kind = Kind::kNil;
  bool logic = false;
  int16_t width = 0;      // display width of a number (0: the default 10 for whole numbers)
  int16_t decimals = 0;   // decimals of a number
  double num = 0;         // number value
  int32_t date = 0;       // day number (Julian day), 0 blank
  std::string str;        // character value
  std::shared_ptr<Array> arr;

  static Value chr(std::string s) { Value v; v.kind = Kind::kChar; v.str = std::move(s); return v; }
  static Value number(double n, int width = 0, int decimals = 0) {
    Value v; v.kind = Kind::kNum; v.num = n; v.width = int16_t(width); v.decimals = int16_t(decimals); return v;
  }
  static Value day(int32_t d) { Value v; v.kind = Kind::kDate; v.date = d; return v; }
  static Value boolean(bool b) { Value v; v.kind = Kind::kLogic; v.logic = b; return v; }
  static Value array(size_t n) { Value v; v.kind = Kind::kArray; v.arr = std::make_shared<Array>(n); return v; }

  bool is_nil() const { return kind == Kind::kNil; }
  bool is_char() const { return kind == Kind::kChar; }
  bool is_num() const { return kind == Kind::kNum; }
  bool is_date() const { return kind == Kind::kDate; }
  bool is_logic() const { return kind == Kind::kLogic; }
  bool is_array() const { return kind == Kind::kArray; }
};

// Display form: text unchanged, a number right-aligned in its width (10 for whole numbers
// without a width of their own), a date MM/DD/YY (blanks and slashes when blank), ".T."/".F.".
std::string display(const Value& v);

// A number as text, right-aligned in `width` columns with `decimals` decimals (halves rounded
// away from zero); asterisks across the width when it does not fit.
std::string format_number(double n, int width, int decimals);

// Day numbers: Julian day of a calendar date (0 for an impossible date), and back.
int32_t julian(int year, int month, int day);
void calendar(int32_t julian_day, int& year, int& month, int& day);

}  // namespace rt
