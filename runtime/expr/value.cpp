// Display forms of values and the day-number calendar.
#include "runtime/expr/value.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace rt {

namespace {

// Whole numbers without a width of their own show in ten columns; a number with decimals but
// no width gets ten columns for its whole part plus the point and the decimals.
int display_width(const Value& v) {
  if (v.width > 0) return v.width;
  return v.decimals > 0 ? 10 + 1 + v.decimals : 10;
}

std::string number_text(double n, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  if (width < 1) width = 1;
  if (!std::isfinite(n)) return std::string(size_t(width), '*');
  // Halves round away from zero; the tiny relative nudge keeps 1.005 from falling to 1.00
  // because its binary form lies just below the half.
  // Powers of ten up to 10^15 are exact doubles, the same that pow() gives, without its call.
  static constexpr double kScales[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  double scale = kScales[decimals];
  double scaled = std::fabs(n) * scale;
  if (scaled < 1e17) {
    scaled = std::floor(scaled + 0.5 + scaled * 4e-16);
    n = std::copysign(scaled / scale, n);
  }
  if (scaled < 1e15) {
    // The rounded value is a whole number of units of the last decimal, and below 1e15 the
    // double nearest to it divided by the scale prints back as exactly those digits: written
    // here directly, as printing a double costs far more (reports format one per line).
    char digits[24];
    int count = 0;
    for (uint64_t u = uint64_t(scaled); u != 0 || count <= decimals; u /= 10) digits[count++] = char('0' + u % 10);
    const bool minus = n < 0 && scaled != 0;
    const int len = count + (minus ? 1 : 0) + (decimals > 0 ? 1 : 0);
    if (len > width) return std::string(size_t(width), '*');
    std::string out(size_t(width), ' ');
    size_t at = size_t(width - len);
    if (minus) out[at++] = '-';
    for (int i = count - 1; i >= 0; --i) {
      if (i == decimals - 1) out[at++] = '.';
      out[at++] = digits[i];
    }
    return out;
  }
  char buf[400];
  int len = std::snprintf(buf, sizeof buf, "%.*f", decimals, n);
  // A value that rounds to zero shows without a minus sign.
  if (len > 0 && buf[0] == '-') {
    bool all_zero = true;
    for (int i = 1; i < len; ++i)
      if (buf[i] != '0' && buf[i] != '.') all_zero = false;
    if (all_zero) {
      for (int i = 0; i < len; ++i) buf[i] = buf[i + 1];
      --len;
    }
  }
  if (len < 0 || len >= int(sizeof buf) || len > width) return std::string(size_t(width), '*');
  std::string out(size_t(width - len), ' ');
  out.append(buf, size_t(len));
  return out;
}

std::string date_text(int32_t day) {
  if (day == 0) return "  /  /  ";
  int y = 0, m = 0, d = 0;
  calendar(day, y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m % 100, d % 100, ((y % 100) + 100) % 100);
  return buf;
}

}  // namespace

std::string format_number(double n, int width, int decimals) { return number_text(n, width, decimals); }

std::string display(const Value& v) {
  switch (v.kind) {
    case Kind::kChar: return v.str;
    case Kind::kNum: return number_text(v.num, display_width(v), v.decimals);
    case Kind::kDate: return date_text(v.date);
    case Kind::kLogic: return v.logic ? ".T." : ".F.";
    case Kind::kArray: return "{ ... }";
    case Kind::kNil: break;
  }
  return "NIL";
}

// Gregorian calendar to Julian day number (Fliegel and Van Flandern).
int32_t julian(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return 0;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > last) return 0;
  int64_t a = (14 - month) / 12;
  int64_t y = year + 4800 - a;
  int64_t m = month + 12 * a - 3;
  return int32_t(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

void calendar(int32_t julian_day, int& year, int& month, int& day) {
  if (julian_day <= 0) {
    year = month = day = 0;
    return;
  }
  int64_t a = int64_t(julian_day) + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  day = int(e - (153 * m + 2) / 5 + 1);
  month = int(m + 3 - 12 * (m / 10));
  year = int(100 * b + d - 4800 + m / 10);
}

}  // namespace rt
