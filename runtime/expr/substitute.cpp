// Substitution of "&name" references in texts.
//
// A reference is "&", a name (all its characters; the first 10 count) and one optional "."
// that only ends it. A character variable's value replaces it, and scanning goes on at the
// start of the inserted value, so references inside values are expanded too. A reference
// to a variable that does not exist or holds no text stays as it is, and so does an "&"
// not followed by a letter or "_".
//
// A value that refers to itself would expand without end, so expansion stops:
//   - at a nesting depth of kMaxDepth (a value inserted inside a value inserted inside ...),
//   - after kMaxExpansions replacements in one text,
//   - when the text would grow beyond kMaxLength bytes (the longest character value).
// A reference met past a limit stays unchanged and scanning goes on after its name.
//
// substitute_values_as_is() inserts values without scanning them, for texts whose variables
// may hold outside data.
#include <algorithm>
#include <vector>

#include "runtime/expr/expr.h"
#include "runtime/expr/lexer.h"
#include "runtime/expr/variables.h"

namespace rt {

namespace {

constexpr size_t kMaxDepth = 32;
constexpr int kMaxExpansions = 1024;
constexpr size_t kMaxLength = 65535;

std::string expand(const std::string& text, bool rescan_values) {
  std::string s = text;
  // Ends of the inserted values that enclose the scan position, innermost last.
  std::vector<size_t> inserted_ends;
  int expansions = 0;
  size_t i = 0;
  while ((i = s.find('&', i)) != std::string::npos) {
    while (!inserted_ends.empty() && inserted_ends.back() <= i) inserted_ends.pop_back();
    size_t name_start = i + 1;
    if (name_start >= s.size() || !expr::is_name_start(s[name_start])) {
      ++i;
      continue;
    }
    size_t name_end = name_start;
    while (name_end < s.size() && expr::is_name_char(s[name_end])) ++name_end;
    const Value* v = find_var(std::string_view(s).substr(name_start, name_end - name_start));
    size_t ref_end = name_end < s.size() && s[name_end] == '.' ? name_end + 1 : name_end;
    size_t ref_len = ref_end - i;
    bool insert = v && v->is_char() && inserted_ends.size() < kMaxDepth && expansions < kMaxExpansions &&
                  s.size() - ref_len + v->str.size() <= kMaxLength;
    if (!insert) {
      i = name_end;
      continue;
    }
    std::string value = v->str;  // copied: the variable's text must not change under us
    s.replace(i, ref_len, value);
    ++expansions;
    // Shift the enclosing ends; an end that fell inside the replaced reference closes here.
    for (size_t& end : inserted_ends) end = end >= ref_end ? end - ref_len + value.size() : i;
    while (!inserted_ends.empty() && inserted_ends.back() <= i) inserted_ends.pop_back();
    if (!rescan_values) {
      i += value.size();
      continue;
    }
    if (!value.empty()) inserted_ends.push_back(i + value.size());
  }
  return s;
}

}  // namespace

std::string substitute(const std::string& text) { return expand(text, true); }
std::string substitute_values_as_is(const std::string& text) { return expand(text, false); }

}  // namespace rt
