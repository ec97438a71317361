// RUNSAVCL and its settings as the program's procedures call them: arguments told apart by
// their type, wrong types falling back to the defaults.
#include <algorithm>
#include <cmath>

#include "runner/runner.h"
#include "runner/runner_state.h"

namespace {

// Cuts to `limit` characters first, then strips spaces and tabs at both ends; an all-blank text
// gives "".
std::string trimmed(const std::string& text, size_t limit) {
  std::string s = text.substr(0, limit);
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Truncates toward zero and keeps the low 16 bits: -1.5 becomes 0xFFFF and 65537 becomes 1.
uint16_t word(double n) { return uint16_t(int64_t(std::trunc(n)) & 0xFFFF); }

uint16_t setting(const rt::Value& v) {
  if (v.is_num()) return word(v.num);
  if (v.is_logic()) return v.logic ? 1 : 0;
  return 0;
}

}  // namespace

double RUNSAVCL(const rt::Value& a1, const rt::Value& a2, const rt::Value& a3) {
  std::string directories, command;
  uint16_t kilobytes = 0;
  // The first argument is either the directory list or, as a number, the kilobytes.
  if (a1.is_char()) directories = trimmed(a1.str, 254);
  else if (a1.is_num()) kilobytes = word(a1.num);
  if (a2.is_num()) kilobytes = word(a2.num);
  else if (a2.is_char()) command = a2.str;
  // The third argument is the command only when the second was not already text.
  if (!a2.is_char() && a3.is_char()) command = a3.str;
  return runner::run(directories, kilobytes, trimmed(command, 126));
}

double SETRESTSCR(const rt::Value& v) {
  runner::detail::state().restore_screen = setting(v);
  return 0;
}

double SETRESTDIR(const rt::Value& v) {
  runner::detail::state().restore_directory = setting(v);
  return 0;
}

double SETEMS(const rt::Value& v) {
  // An argument that is neither a number nor logical leaves expanded memory allowed.
  runner::detail::state().ems_allowed = (v.is_num() || v.is_logic()) ? setting(v) != 0 : true;
  return 0;
}
