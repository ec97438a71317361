/*
 * Implements STRTRAN by scanning left to right and copying the text between matches and the
 * replacement into a new string. It also registers STRTRAN as an expression function.
 */
#include "runtime/screen/strtran.h"

#include <vector>

#include "runtime/expr/expr.h"

namespace rt {

std::string STRTRAN(std::string_view text, std::string_view search, std::string_view replacement) {
  if (search.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, from)) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + search.size();
  }
  out.append(text.substr(from));
  return out;
}

void register_strtran_function() {
  register_function("STRTRAN", [](std::vector<Value>& args) {
    auto text = [&](size_t i) { return i < args.size() && args[i].is_char() ? args[i].str : std::string(); };
    // A non-character first argument comes back unchanged, and no arguments give empty text. A
    // non-character search counts as empty and so changes nothing.
    if (args.empty() || !args[0].is_char()) return args.empty() ? Value::chr("") : args[0];
    return Value::chr(STRTRAN(text(0), text(1), text(2)));
  });
}

}  // namespace rt
