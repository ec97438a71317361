#include "reports/ecnparse.h"

#include <string_view>

#include "runtime/expr/value.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/line_output.h"

namespace reports {

namespace {

constexpr std::string_view kBreakCharacters = " ,;:/-";

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// Position (1-based) of the last break character among the first `length` characters of
// `text`, 0 when there is none.
size_t last_break(std::string_view text, size_t length) {
  for (size_t pos = std::min(length, text.size()); pos > 0; --pos)
    if (kBreakCharacters.find(text[pos - 1]) != std::string_view::npos) return pos;
  return 0;
}

void on_current_line(std::string_view text) { rt::line_output_same_line({rt::Value::chr(std::string(text))}); }

void continuation_line(std::string_view text) {
  rt::line_output({rt::Value::chr(std::string(size_t(kContinuationIndent), ' ') + std::string(text))});
}

}  // namespace

void ECNPARSE(std::string& string) {
  rt::Procedure proc("ECNPARSE");

  // The entry line: room for 46 characters from column 32, of which a broken line uses 45.
  size_t linelen = size_t(kListingWidth - kDescriptionStart);
  if (string.size() < linelen) {
    on_current_line(trim_right(string));
    string.clear();
    return;
  }
  size_t last = last_break(string, linelen - 1);
  if (last > 0) on_current_line(trim_left(std::string_view(string).substr(0, last)));

  // Continuation lines: 64 characters of room after the indent.
  linelen = size_t(kListingWidth - kContinuationIndent);
  for (int step = 1; step < kMaxDescriptionLines; ++step) {
    string.erase(0, last);
    const std::string_view rest = trim_right(string);
    if (rest.size() <= linelen) {
      continuation_line(trim_left(rest));
      string.clear();
      return;
    }
    last = last_break(string, linelen - 1);
    // No break character within reach: nothing is written, and as the text stays the same
    // every later step finds none either.
    if (last > 0) continuation_line(trim_left(std::string_view(string).substr(0, last)));
  }
  string.erase(0, last);
}

}  // namespace reports
