// Bodies of the built-in functions that need nothing from the table or screen layer.
#include "runtime/expr/builtins.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/pc.h"
#include "runtime/expr/prepared.h"
#include "runtime/expr/variables.h"

namespace rt::expr {

// TYPE() lives with the evaluator: it parses and looks names up.
Status type_of_text(std::vector<Value>& args, Value& out);

namespace {

// REPLICATE, SPACE and STR's width are bounded by this, so no text built in this file grows past
// it.
constexpr size_t kMaxText = 65535;  // the longest character value

using pc::names::upper;
// Lowers ASCII letters only; every other byte, including code-page letters, passes through
// unchanged. It is a plain function of char so that map_case can take it as a template argument.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Moves the text of `arg` into `out` (the buffers change places, so both stay allocated).
void take_text(Value& out, Value& arg) {
  // set_chr makes `out` a character value with empty text first; the swap then hands it arg's
  // buffer without copying and leaves `arg` holding the emptied one.
  set_chr(out, "");
  out.str.swap(arg.str);
}

// True when every argument from `from` on is a number. It is also true when there are none, so
// PROCLINE() and PROCNAME() with no argument pass.
bool all_num(const std::vector<Value>& args, size_t from = 0) {
  for (size_t i = from; i < args.size(); ++i)
    if (!args[i].is_num()) return false;
  return true;
}

// Truncates toward zero, pinned to ±1e15 so the cast to long long cannot overflow. The negated
// tests also send NaN to -1e15, since NaN fails `n > -1e15`. For example, whole(-3.7) is -3 and
// whole(1e20) is 1e15.
long long whole(double n) {
  if (!(n > -1e15)) return -1000000000000000LL;
  if (!(n < 1e15)) return 1000000000000000LL;
  return (long long)std::trunc(n);
}

// Rounds halves away from zero at `decimals` (negative: left of the point).
double round_to(double n, int decimals) {
  // Example, round_to(2.345, 2): scale is 100 and scaled is about 234.5. Adding 0.5 and the tiny
  // nudge and taking the floor gives 235, so the result is 2.35.
  double scale = std::pow(10.0, decimals);
  double scaled = std::fabs(n) * scale;
  // At this size a double carries no fraction, so there is nothing to round. NaN and infinities
  // also fail the test and come back unchanged.
  if (!(scaled < 1e17)) return n;
  // The relative nudge of 4e-16 lifts halves stored just below .5 in binary, such as 234.4999…,
  // over the rounding edge.
  scaled = std::floor(scaled + 0.5 + scaled * 4e-16);
  // Rounding works on the magnitude and the sign is put back here, so halves go away from zero:
  // -2.5 at 0 decimals gives -3.
  return std::copysign(scaled / scale, n);
}

// Width of a number shown without a width of its own.
int natural_width(const Value& v) {
  if (v.width > 0) return v.width;
  // For example, a number with 2 decimals and no width of its own gets 10 whole places plus a
  // point plus 2, which is 13.
  return v.decimals > 0 ? 10 + 1 + v.decimals : 10;
}

struct Today {
  int year, month, day, hour, minute, second, hundredths;
};

// When the pc layer is booted, the time comes from its dos() clock; otherwise it comes from the
// host's local time.
Today now() {
  if (pc::booted()) {
    pc::TimeOfDay t = pc::the().dos().now();
    return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.hundredths};
  }
  auto tp = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(tp);
  std::tm tm{};
  localtime_r(&secs, &tm);
  // Hundredths come from the milliseconds within the current second: 1234567 ms leaves 567, which
  // gives 56.
  int cs = int(std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000 / 10);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, cs};
}

Status f_abs(std::vector<Value>& a, Value& out) {
  if (!a[0].is_num()) return Status::kTypeMismatch;
  // The result keeps the argument's width and decimals, so ABS does not change how the number is
  // shown.
  set_num(out, std::fabs(a[0].num), a[0].width, a[0].decimals);
  return Status::kOk;
}

Status f_asc(std::vector<Value>& a, Value& out) {
  if (!a[0].is_char()) return Status::kTypeMismatch;
  // Empty text gives 0. The byte is read as unsigned, so a code of 200 stays 200 rather than
  // becoming negative.
  set_num(out, a[0].str.empty() ? 0 : (unsigned char)a[0].str[0]);
  return Status::kOk;
}

Status f_at(std::vector<Value>& a, Value& out) {
  if (!a[0].is_char() || !a[1].is_char()) return Status::kTypeMismatch;
  // An empty search text gives 0 rather than a match at 1. Positions count from 1: AT("b", "abc")
  // is 2.
  size_t at = a[0].str.empty() ? std::string::npos : a[1].str.find(a[0].str);
  set_num(out, at == std::string::npos ? 0 : double(at + 1));
  return Status::kOk;
}

const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Day of the week of a day number, 0 for Sunday.
int weekday(int32_t day) { return int((int64_t(day) + 1) % 7); }

Status f_cdow(std::vector<Value>& a, Value& out) {
  if (!a[0].is_date()) return Status::kTypeMismatch;
  set_chr(out, a[0].date == 0 ? "" : kDayNames[weekday(a[0].date)]);
  return Status::kOk;
}

Status f_cmonth(std::vector<Value>& a, Value& out) {
  if (!a[0].is_date()) return Status::kTypeMismatch;
  int y, m, d;
  calendar(a[0].date, y, m, d);
  // The blank date (0) gives an empty name; the month from calendar is used only otherwise.
  set_chr(out, a[0].date == 0 ? "" : kMonthNames[m - 1]);
  return Status::kOk;
}

Status f_chr(std::vector<Value>& a, Value& out) {
  if (!a[0].is_num()) return Status::kTypeMismatch;
  // Codes wrap modulo 256 and a negative remainder is lifted: CHR(-1) gives 255 and CHR(321) gives
  // 65.
  long long code = whole(a[0].num) % 256;
  if (code < 0) code += 256;
  set_chr(out, std::string(1, char(code)));
  return Status::kOk;
}

// "MM/DD/YY" (or a four-digit year); any other separator too. A two-digit year is 19xx.
// A blank or impossible date gives the blank date.
Status f_ctod(std::vector<Value>& a, Value& out) {
  if (!a[0].is_char()) return Status::kTypeMismatch;
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int k = 0;
  for (char c : a[0].str) {
    if (c >= '0' && c <= '9') {
      // Each part keeps at most six digits; any further digits are dropped.
      if (k < 3 && digits[k] < 6) {
        parts[k] = parts[k] * 10 + (c - '0');
        ++digits[k];
      }
    } else if (c != ' ' && k < 3 && digits[k] > 0) {
      ++k;
    }
  }
  int year = parts[2];
  // A one- or two-digit year is put in the 1900s ("85" gives 1985); three or more digits are taken
  // as written.
  if (digits[2] > 0 && digits[2] <= 2) year += 1900;
  // Month comes first, then day, then year. If any part lacks a digit, the result is the blank
  // date 0.
  set_date(out, digits[0] && digits[1] && digits[2] ? julian(year, parts[0], parts[1]) : 0);
  return Status::kOk;
}

Status f_date(std::vector<Value>&, Value& out) {
  Today t = now();
  set_date(out, julian(t.year, t.month, t.day));
  return Status::kOk;
}

template <int Part>
Status date_part(std::vector<Value>& a, Value& out) {
  if (!a[0].is_date()) return Status::kTypeMismatch;
  int ymd[3] = {0, 0, 0};
  if (a[0].date != 0) calendar(a[0].date, ymd[0], ymd[1], ymd[2]);
  // The year is shown 5 wide and the month or day 3 wide. The blank date gives 0 for every part.
  set_num(out, ymd[Part], Part == 0 ? 5 : 3, 0);
  return Status::kOk;
}

Status f_dow(std::vector<Value>& a, Value& out) {
  if (!a[0].is_date()) return Status::kTypeMismatch;
  // Sunday is 1 through Saturday 7; the blank date gives 0.
  set_num(out, a[0].date == 0 ? 0 : weekday(a[0].date) + 1, 3, 0);
  return Status::kOk;
}

Status f_dtoc(std::vector<Value>& a, Value& out) {
  if (!a[0].is_date()) return Status::kTypeMismatch;
  set_chr(out, display(a[0]));
  return Status::kOk;
}

Status f_dtos(std::vector<Value>& a, Value& out) {
  if (!a[0].is_date()) return Status::kTypeMismatch;
  if (a[0].date == 0) {
    // The blank date still gives eight characters, the same length as the YYYYMMDD form below.
    set_chr(out, "        ");
    return Status::kOk;
  }
  int y, m, d;
  calendar(a[0].date, y, m, d);
  char buf[16];
  // The modulo keeps each field within its printed width: 2024, 3, 5 gives "20240305".
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y % 10000, m % 100, d % 100);
  set_chr(out, buf);
  return Status::kOk;
}

Status f_empty(std::vector<Value>& a, Value& out) {
  const Value& v = a[0];
  bool empty = true;
  switch (v.kind) {
    case Kind::kChar:
      // Text counts as empty when it holds only blanks, tabs, CR or LF. Nil falls through below
      // and counts as empty.
      empty = v.str.find_first_not_of(" \t\r\n") == std::string::npos;
      break;
    case Kind::kNum: empty = v.num == 0; break;
    case Kind::kDate: empty = v.date == 0; break;
    case Kind::kLogic: empty = !v.logic; break;
    case Kind::kArray: empty = !v.arr || v.arr->empty(); break;
    case Kind::kNil: break;
  }
  set_bool(out, empty);
  return Status::kOk;
}

Status f_exp(std::vector<Value>& a, Value& out) {
  if (!a[0].is_num()) return Status::kTypeMismatch;
  set_num(out, std::exp(a[0].num), 0, 2);
  return Status::kOk;
}

Status f_if(std::vector<Value>& a, Value& out) {
  if (!a[0].is_logic()) return Status::kTypeMismatch;
  // Both branches arrive already evaluated. The chosen one is moved into `out`, not copied.
  Value& chosen = a[0].logic ? a[1] : a[2];
  out = std::move(chosen);
  return Status::kOk;
}

Status f_int(std::vector<Value>& a, Value& out) {
  if (!a[0].is_num()) return Status::kTypeMismatch;
  // INT truncates toward zero (INT(-2.7) is -2) and drops the argument's width and decimals.
  set_num(out, std::trunc(a[0].num));
  return Status::kOk;
}

Status f_len(std::vector<Value>& a, Value& out) {
  if (a[0].is_char()) {
    // The length is counted in bytes. An array with no storage counts as 0.
    set_num(out, double(a[0].str.size()));
  } else if (a[0].is_array()) {
    set_num(out, a[0].arr ? double(a[0].arr->size()) : 0);
  } else {
    return Status::kTypeMismatch;
  }
  return Status::kOk;
}

Status f_log(std::vector<Value>& a, Value& out) {
  if (!a[0].is_num()) return Status::kTypeMismatch;
  set_num(out, std::log(a[0].num), 0, 2);
  return Status::kOk;
}

template <char (*Map)(char)>
Status map_case(std::vector<Value>& a, Value& out) {
  if (!a[0].is_char()) return Status::kTypeMismatch;
  // The argument's buffer is taken over, so the case change happens in place without copying the
  // text.
  take_text(out, a[0]);
  for (char& c : out.str) c = Map(c);
  return Status::kOk;
}

Status f_ltrim(std::vector<Value>& a, Value& out) {
  if (!a[0].is_char()) return Status::kTypeMismatch;
  take_text(out, a[0]);
  size_t first = out.str.find_first_not_of(' ');
  // Only spaces are trimmed, not tabs. An all-blank text becomes empty.
  out.str.erase(0, first == std::string::npos ? out.str.size() : first);
  return Status::kOk;
}

Status f_rtrim(std::vector<Value>& a, Value& out) {
  if (!a[0].is_char()) return Status::kTypeMismatch;
  take_text(out, a[0]);
  size_t last = out.str.find_last_not_of(' ');
  // When no character other than a space is found, the text is cut to nothing.
  out.str.resize(last == std::string::npos ? 0 : last + 1);
  return Status::kOk;
}

template <bool Larger>
Status extreme(std::vector<Value>& a, Value& out) {
  if (a[0].is_num() && a[1].is_num()) {
    // On a tie, the first argument wins because of >= and <=. For numbers the whole value is
    // copied, so its width and decimals go with it.
    bool first = Larger ? a[0].num >= a[1].num : a[0].num <= a[1].num;
    out = first ? a[0] : a[1];
    return Status::kOk;
  }
  if (a[0].is_date() && a[1].is_date()) {
    bool first = Larger ? a[0].date >= a[1].date : a[0].date <= a[1].date;
    set_date(out, first ? a[0].date : a[1].date);
    return Status::kOk;
  }
  // Mixed kinds, and any kinds other than number or date, are a type mismatch.
  return Status::kTypeMismatch;
}

Status f_netname(std::vector<Value>&, Value& out) {
  set_chr(out, "");  // a single-user PC has no network name
  return Status::kOk;
}

Status f_procline(std::vector<Value>& a, Value& out) {
  if (!all_num(a)) return Status::kTypeMismatch;
  std::string name;
  int line = 0;
  // With no argument the level is 0; a given level is truncated by whole().
  procedure_at(a.empty() ? 0 : int(whole(a[0].num)), name, line);
  set_num(out, line);
  return Status::kOk;
}

Status f_procname(std::vector<Value>& a, Value& out) {
  if (!all_num(a)) return Status::kTypeMismatch;
  std::string name;
  int line = 0;
  // When procedure_at reports false, the name is blanked rather than left as it was written.
  if (!procedure_at(a.empty() ? 0 : int(whole(a[0].num)), name, line)) name.clear();
  set_chr(out, name);
  return Status::kOk;
}

Status f_replicate(std::vector<Value>& a, Value& out) {
  if (!a[0].is_char() || !a[1].is_num()) return Status::kTypeMismatch;
  long long times = whole(a[1].num);
  // The piece is copied before `out` is reset.
  std::string piece = a[0].str;
  set_chr(out, "");
  if (piece.empty() || times <= 0) return Status::kOk;
  // No character value is longer than 65535: only whole copies that fit are made.
  times = std::min<long long>(times, (long long)(kMaxText / piece.size()));
  out.str.reserve(piece.size() * size_t(times));
  for (long long i = 0; i < times; ++i) out.str.append(piece);
  return Status::kOk;
}

Status f_round(std::vector<Value>& a, Value& out) {
  if (!all_num(a)) return Status::kTypeMismatch;
  // Decimals are clamped to -15..15, and the result shows none when rounding left of the point.
  // ROUND(1234.5, -2) gives 1200 with 0 decimals.
  int decimals = int(std::clamp<long long>(whole(a[1].num), -15, 15));
  set_num(out, round_to(a[0].num, decimals), 0, std::max(decimals, 0));
  return Status::kOk;
}

Status f_seconds(std::vector<Value>&, Value& out) {
  Today t = now();
  // Seconds since midnight, with hundredths: 13:05:07.25 gives 46800 + 300 + 7 + 0.25 = 47107.25.
  set_num(out, t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0, 0, 2);
  return Status::kOk;
}

Status f_space(std::vector<Value>& a, Value& out) {
  if (!a[0].is_num()) return Status::kTypeMismatch;
  // A negative count gives empty text; counts above 65535 are cut to 65535.
  long long n = std::clamp<long long>(whole(a[0].num), 0, kMaxText);
  set_chr(out, "");
  out.str.assign(size_t(n), ' ');
  return Status::kOk;
}

Status f_sqrt(std::vector<Value>& a, Value& out) {
  if (!a[0].is_num()) return Status::kTypeMismatch;
  // A zero or negative argument gives 0 instead of reaching sqrt. The result shows at least 2
  // decimals, or the argument's own if there are more.
  set_num(out, a[0].num > 0 ? std::sqrt(a[0].num) : 0, 0, std::max<int>(2, a[0].decimals));
  return Status::kOk;
}

// STR(number [, width [, decimals]]): without a width, the number's own (10 for a whole
// number without one); a width alone means no decimals.
Status f_str(std::vector<Value>& a, Value& out) {
  if (!all_num(a)) return Status::kTypeMismatch;
  int width = natural_width(a[0]);
  int decimals = a[0].decimals;
  if (a.size() >= 2) {
    // A given width is clamped to 1..65535 and resets decimals to 0. A third argument can then set
    // decimals again, clamped to 0..15.
    width = int(std::clamp<long long>(whole(a[1].num), 1, kMaxText));
    decimals = 0;
  }
  if (a.size() >= 3) decimals = int(std::clamp<long long>(whole(a[2].num), 0, 15));
  set_chr(out, format_number(a[0].num, width, decimals));
  return Status::kOk;
}

// SUBSTR(text, start [, count]): start counts from 1; 0 is taken as 1 and a negative start
// counts from the end.
Status f_substr(std::vector<Value>& a, Value& out) {
  if (!a[0].is_char() || !all_num(a, 1)) return Status::kTypeMismatch;
  long long size = (long long)a[0].str.size();
  long long start = whole(a[1].num);
  // Example with "HELLO" (size 5): a start of -3 becomes index 2, so SUBSTR("HELLO", -3, 2) is
  // "LL". A start of -9 is held at 0, and a start of 0 also begins at the first character.
  if (start < 0) start = std::max(0LL, size + start);
  else if (start > 0) --start;
  // Without a count, the rest of the text is taken; a count past the end is cut back below.
  long long count = a.size() >= 3 ? whole(a[2].num) : size;
  take_text(out, a[0]);
  // A start past the end, or a count of zero or less, gives empty text.
  if (start >= size || count <= 0) {
    out.str.clear();
    return Status::kOk;
  }
  count = std::min(count, size - start);
  out.str.erase(0, size_t(start));
  out.str.resize(size_t(count));
  return Status::kOk;
}

Status f_time(std::vector<Value>&, Value& out) {
  Today t = now();
  char buf[16];
  // Hundredths are left out. The modulo keeps each field to two digits so the text fits the
  // buffer.
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  set_chr(out, buf);
  return Status::kOk;
}

// A number shaped by a template of digit places "9" and "#", one "." and "," separators
// (shown only with a digit to their left); other characters are copied.
std::string number_by_template(double n, const std::string& pic) {
  // Digit places after the first "." are counted as decimals and those before it as whole places.
  // "999.99" gives 3 and 2, so the formatted width is 3 + 1 + 2 = 6.
  size_t point = pic.find('.');
  int whole_places = 0, decimals = 0;
  for (size_t i = 0; i < pic.size(); ++i) {
    if (pic[i] != '9' && pic[i] != '#') continue;
    if (point != std::string::npos && i > point) ++decimals;
    else ++whole_places;
  }
  int width = whole_places + (decimals > 0 ? decimals + 1 : 0);
  std::string digits = format_number(n, std::max(width, 1), decimals);
  // Any asterisk in the formatted number fills every digit place and the point with asterisks.
  bool overflow = digits.find('*') != std::string::npos;
  std::string result(pic.size(), ' ');
  // Fill the template from the right with the formatted characters.
  int k = int(digits.size()) - 1;
  bool digit_left = false;
  for (int i = int(pic.size()) - 1; i >= 0; --i) {
    char p = pic[size_t(i)];
    // Only the first "." takes a formatted character; any later "." is copied as is. When the
    // formatted number runs out, the remaining places on the left get blanks.
    if (p == '9' || p == '#' || (p == '.' && size_t(i) == point)) {
      char c = k >= 0 ? digits[size_t(k--)] : ' ';
      result[size_t(i)] = overflow ? '*' : c;
    } else if (p == ',') {
      result[size_t(i)] = ',';
    } else {
      result[size_t(i)] = p;
    }
  }
  // A separator with only blanks to its left shows as a blank.
  for (size_t i = 0; i < result.size(); ++i) {
    char p = pic[i];
    // A minus sign does not count as a digit. So with "9,999" and a value that fills only the last
    // places, the comma has only blanks or a sign to its left and is blanked.
    if (p == '9' || p == '#') digit_left = digit_left || (result[i] != ' ' && result[i] != '-');
    if (p == ',' && !digit_left) result[i] = ' ';
  }
  return result;
}

// TRANSFORM(value, picture): "@!" makes a text upper case; a template shapes it place by
// place ("!" upper-cases the character there, A N X 9 # L Y copy it, others are inserted).
Status f_transform(std::vector<Value>& a, Value& out) {
  if (!a[1].is_char()) return Status::kTypeMismatch;
  std::string pic = a[1].str;
  std::string functions;
  // The function letters after "@" run up to the first blank, and the template follows that blank.
  // "@! 999" gives functions "!" and template "999"; "@!" alone leaves no template.
  if (!pic.empty() && pic[0] == '@') {
    size_t blank = pic.find(' ');
    functions = pic.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
    pic = blank == std::string::npos ? "" : pic.substr(blank + 1);
  }
  bool upper_all = functions.find('!') != std::string::npos;
  const Value& v = a[0];
  std::string text;
  switch (v.kind) {
    case Kind::kChar:
      if (pic.empty()) {
        text = v.str;
      } else {
        size_t k = 0;
        for (char p : pic) {
          switch (p) {
            // Each template place consumes one character of the text, and places past the text's
            // end give blanks. Other template characters are inserted without consuming any text:
            // "(999)" on "123" gives "(123)".
            case '!': text.push_back(k < v.str.size() ? upper(v.str[k]) : ' '); ++k; break;
            case 'A': case 'N': case 'X': case '9': case '#': case 'L': case 'Y':
              text.push_back(k < v.str.size() ? v.str[k] : ' ');
              ++k;
              break;
            default: text.push_back(p); break;
          }
        }
      }
      break;
    // A number without a template is shown as display() shows it. A date ignores the template
    // entirely.
    case Kind::kNum: text = pic.empty() ? display(v) : number_by_template(v.num, pic); break;
    case Kind::kDate: text = display(v); break;
    case Kind::kLogic:
      // A logical shows Y or N when the template holds a "Y", and T or F otherwise.
      text = pic.find('Y') != std::string::npos ? (v.logic ? "Y" : "N") : (v.logic ? "T" : "F");
      break;
    default: return Status::kTypeMismatch;
  }
  // "@!" upper-cases whatever text resulted, including a number's or a date's.
  if (upper_all)
    for (char& c : text) c = upper(c);
  set_chr(out, text);
  return Status::kOk;
}

// VAL(text): leading blanks, a sign, digits, a point and digits; the rest is ignored.
Status f_val(std::vector<Value>& a, Value& out) {
  if (!a[0].is_char()) return Status::kTypeMismatch;
  const std::string& s = a[0].str;
  size_t i = s.find_first_not_of(' ');
  if (i == std::string::npos) i = s.size();
  size_t start = i;
  // One sign is allowed right after the leading blanks.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  int decimals = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++decimals;
    }
  }
  // Trace "  -12.50abc": start is at "-", the number text is "-12.50" and decimals is 2, so VAL
  // gives -12.5 shown with 2 decimals. An exponent is not read, so "1e5" gives 1. Text with no
  // digits converts to 0.
  std::string number = s.substr(start, i - start);
  set_num(out, std::strtod(number.c_str(), nullptr), 0, decimals);
  return Status::kOk;
}

Status f_word(std::vector<Value>& a, Value& out) {
  if (!a[0].is_num()) return Status::kTypeMismatch;
  // The value is clamped to the signed 16-bit range: 40000 gives 32767.
  set_num(out, double(std::clamp<long long>(whole(a[0].num), -32768, 32767)));
  return Status::kOk;
}

// Entries in alphabetical order; `op` is filled in by link_pairs().
constexpr int kSelf = -1;
// The table is not const because link_pairs() writes `op`. Its order also decides which entry wins
// an abbreviation in find_builtin: "ISCO" finds ISCOLOR before ISCOLOUR.
Builtin kTable[] = {
    {"ABS", 1, 1, f_abs, kSelf},
    {"ALIAS", 0, 1, nullptr, kSelf},
    {"ASC", 1, 1, f_asc, kSelf},
    {"AT", 2, 2, f_at, kSelf},
    {"BOF", 0, 0, nullptr, kSelf},
    {"CDOW", 1, 1, f_cdow, kSelf},
    {"CHR", 1, 1, f_chr, kSelf},
    {"CMONTH", 1, 1, f_cmonth, kSelf},
    {"COL", 0, 0, nullptr, kSelf},
    {"CTOD", 1, 1, f_ctod, kSelf},
    {"DATE", 0, 0, f_date, kSelf},
    {"DAY", 1, 1, date_part<2>, kSelf},
    {"DELETED", 0, 0, nullptr, kSelf},
    {"DOW", 1, 1, f_dow, kSelf},
    {"DTOC", 1, 1, f_dtoc, kSelf},
    {"DTOS", 1, 1, f_dtos, kSelf},
    {"EMPTY", 1, 1, f_empty, kSelf},
    {"EOF", 0, 0, nullptr, kSelf},
    {"EXP", 1, 1, f_exp, kSelf},
    {"FCOUNT", 0, 0, nullptr, kSelf},
    {"FIELDNAME", 1, 1, nullptr, kSelf},
    {"FILE", 1, 1, nullptr, kSelf},
    {"FLOCK", 0, 0, nullptr, kSelf},
    {"FOUND", 0, 0, nullptr, kSelf},
    {"IF", 3, 3, f_if, kSelf},
    {"IIF", 3, 3, f_if, kSelf},
    {"INDEXKEY", 1, 1, nullptr, kSelf},
    {"INKEY", 0, 1, nullptr, kSelf},
    {"INT", 1, 1, f_int, kSelf},
    {"ISCOLOR", 0, 0, nullptr, kSelf},
    {"ISCOLOUR", 0, 0, nullptr, kSelf},
    {"LASTKEY", 0, 0, nullptr, kSelf},
    {"LASTREC", 0, 0, nullptr, kSelf},
    {"LEN", 1, 1, f_len, kSelf},
    {"LOCK", 0, 0, nullptr, kSelf},
    {"LOG", 1, 1, f_log, kSelf},
    {"LOWER", 1, 1, map_case<lower>, kSelf},
    {"LTRIM", 1, 1, f_ltrim, kSelf},
    {"MAX", 2, 2, extreme<true>, kSelf},
    {"MEMORY", 1, 1, nullptr, kSelf},
    {"MIN", 2, 2, extreme<false>, kSelf},
    {"MONTH", 1, 1, date_part<1>, kSelf},
    {"NETNAME", 0, 0, f_netname, kSelf},
    {"PCOL", 0, 0, nullptr, kSelf},
    {"PCOUNT", 0, 0, nullptr, kSelf},
    {"PROCLINE", 0, 1, f_procline, kSelf},
    {"PROCNAME", 0, 1, f_procname, kSelf},
    {"PROW", 0, 0, nullptr, kSelf},
    {"READVAR", 0, 0, nullptr, kSelf},
    {"RECCOUNT", 0, 0, nullptr, kSelf},
    {"RECNO", 0, 0, nullptr, kSelf},
    {"REPLICATE", 2, 2, f_replicate, kSelf},
    {"RLOCK", 0, 0, nullptr, kSelf},
    {"ROUND", 2, 2, f_round, kSelf},
    {"ROW", 0, 0, nullptr, kSelf},
    {"RTRIM", 1, 1, f_rtrim, kSelf},
    {"SECONDS", 0, 0, f_seconds, kSelf},
    {"SELECT", 0, 1, nullptr, kSelf},
    {"SPACE", 1, 1, f_space, kSelf},
    {"SQRT", 1, 1, f_sqrt, kSelf},
    {"STR", 1, 3, f_str, kSelf},
    {"SUBSTR", 2, 3, f_substr, kSelf},
    {"TIME", 0, 0, f_time, kSelf},
    {"TRANSFORM", 2, 2, f_transform, kSelf},
    {"TRIM", 1, 1, f_rtrim, kSelf},
    {"TYPE", 1, 1, type_of_text, kSelf},
    {"UPDATED", 0, 0, nullptr, kSelf},
    {"UPPER", 1, 1, map_case<upper>, kSelf},
    {"USED", 0, 0, nullptr, kSelf},
    {"VAL", 1, 1, f_val, kSelf},
    {"WORD", 1, 1, f_word, kSelf},
    {"YEAR", 1, 1, date_part<0>, kSelf},
};

// Names that stand for another entry's operation.
const char* const kPairs[][2] = {
    {"IIF", "IF"}, {"ISCOLOUR", "ISCOLOR"}, {"RECCOUNT", "LASTREC"}, {"RLOCK", "LOCK"}, {"TRIM", "RTRIM"},
};

// This is a linear search that returns -1 when the name is absent. Every name in kPairs is present
// in kTable.
int index_of(std::string_view name) {
  for (size_t i = 0; i < std::size(kTable); ++i)
    if (name == kTable[i].name) return int(i);
  return -1;
}

bool link_pairs() {
  // Each entry first points at itself. Each alias is then pointed at its partner, so IF and IIF,
  // for example, share one slot in the registry of supplied operations.
  for (size_t i = 0; i < std::size(kTable); ++i) kTable[i].op = int(i);
  for (const auto& pair : kPairs) kTable[index_of(pair[0])].op = index_of(pair[1]);
  // It returns true only so that its call can initialise the static below.
  return true;
}

}  // namespace

std::span<const Builtin> builtin_table() {
  // The function-local static runs link_pairs() exactly once, on first use, and C++ makes that
  // initialisation thread-safe. Every lookup comes through here, so `op` is always linked before
  // it is read.
  static const bool linked = link_pairs();
  (void)linked;
  return {kTable, std::size(kTable)};
}

const Builtin* find_builtin(std::string_view key) {
  // An exact match is looked for first, so a full name is never taken by an earlier entry that
  // merely begins with it.
  for (const Builtin& b : builtin_table()) {
    std::string_view name = b.name;
    if (name == key) return &b;
  }
  // Keys of fewer than four characters match only exactly: "UPP" finds nothing.
  if (key.size() < 4) return nullptr;
  for (const Builtin& b : builtin_table()) {
    std::string_view name = b.name;
    // When the key is longer than the name, substr returns the whole name, which cannot equal the
    // key.
    if (name.substr(0, key.size()) == key) return &b;
  }
  return nullptr;
}

const Builtin* builtin_named(std::string_view key) {
  // Only exact names count here, with no abbreviations, so register_function with "UPPE" files it
  // as a named function rather than as UPPER.
  for (const Builtin& b : builtin_table())
    if (key == b.name) return &b;
  return nullptr;
}

int if_op() {
  // IF is always in the table. The index is looked up once and cached, and it is the operation IIF
  // shares.
  static const int op = builtin_named("IF")->op;
  return op;
}

}  // namespace rt::expr
