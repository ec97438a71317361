/*
 * Turns expression text into a flat token list that ends in kEnd, in one left-to-right pass that
 * looks at most one character ahead. Names carry both their text as written and the key var_key
 * makes of it. Numbers get their value from strtod and a count of digits after the point. Dotted
 * words are matched without regard to case against a fixed table. A point after digits goes to the
 * number only when no dotted word starts there, so "1.AND.x" reads as a number, an operator and a
 * name. The first character that starts no token stops the pass and reports its offset.
 */
#include "runtime/expr/lexer.h"

#include <cstdlib>

#include "platform/dos/dos_names.h"
#include "runtime/expr/variables.h"

namespace rt::expr {

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

using pc::names::upper;

// The dotted word at `i` (".T.", ".AND." ...), if one starts there: its token kind, logical
// value and length; 0 when none.
size_t dotted_word(std::string_view s, size_t i, Tok& kind, bool& logical) {
  struct Word {
    const char* text;
    Tok kind;
    bool logical;
  };
  static const Word kWords[] = {
      {".T.", Tok::kLogical, true}, {".F.", Tok::kLogical, false}, {".Y.", Tok::kLogical, true},
      {".N.", Tok::kLogical, false}, {".AND.", Tok::kAnd, false},   {".OR.", Tok::kOr, false},
      {".NOT.", Tok::kNot, false},
  };
  for (const Word& w : kWords) {
    size_t n = std::char_traits<char>::length(w.text);
    // A word that would run past the end of the text is skipped, so a trailing ".T" matches
    // nothing.
    if (i + n > s.size()) continue;
    bool same = true;
    // Each source character is upper-cased before it is compared with the upper-case table, so
    // ".and." and ".And." both match.
    for (size_t k = 0; k < n && same; ++k) same = upper(s[i + k]) == w.text[k];
    if (same) {
      kind = w.kind;
      logical = w.logical;
      return n;
    }
  }
  return 0;
}

size_t read_name(std::string_view s, size_t i, Token& t) {
  size_t start = i;
  while (i < s.size() && is_name_char(s[i])) ++i;
  t.text.assign(s.substr(start, i - start));
  t.key = var_key(t.text);
  return i;
}

}  // namespace

bool tokenize(std::string_view s, std::vector<Token>& out, size_t& error_pos) {
  out.clear();
  size_t i = 0;
  while (true) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    Token t;
    t.pos = i;
    if (i >= s.size()) {
      out.push_back(std::move(t));
      return true;
    }
    char c = s[i];
    // At the end of the text `next` is '\0', which no test below accepts, so a trailing "&" falls
    // through to the default case and fails.
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (is_name_start(c)) {
      t.kind = Tok::kName;
      i = read_name(s, i, t);
    } else if (is_digit(c) || (c == '.' && is_digit(next))) {
      size_t start = i;
      while (i < s.size() && is_digit(s[i])) ++i;
      if (i < s.size() && s[i] == '.') {
        // The point belongs to the number unless a dotted word (".AND.") starts there.
        Tok k;
        bool l;
        if (dotted_word(s, i, k, l) == 0) {
          ++i;
          size_t frac = i;
          while (i < s.size() && is_digit(s[i])) ++i;
          // "12.50" gives 2 decimals; "12." takes the point with no digits after it and gives 0.
          t.decimals = int(i - frac);
        }
      }
      t.kind = Tok::kNumber;
      t.text.assign(s.substr(start, i - start));
      t.number = std::strtod(t.text.c_str(), nullptr);
    } else if (c == '"' || c == '\'' || c == '[') {
      char close = c == '[' ? ']' : c;
      // There is no escape: the first closing character ends the literal, so "[a[b]" yields the
      // text a[b.
      size_t end = s.find(close, i + 1);
      if (end == std::string_view::npos) {
        error_pos = i;
        return false;
      }
      t.kind = Tok::kString;
      t.text.assign(s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '.') {
      size_t n = dotted_word(s, i, t.kind, t.logical);
      if (n == 0) {
        error_pos = i;
        return false;
      }
      i += n;
    } else if (c == '&' && is_name_start(next)) {
      // A macro: "&name", with one "." after the name that only ends it.
      t.kind = Tok::kAmpersand;
      // The token's text and key hold only the name after "&"; the "&" itself is not kept.
      i = read_name(s, i + 1, t);
      Tok k;
      bool l;
      // "&x.y" swallows the point, so the macro ends at x and y becomes the next name; "&x.AND.y"
      // leaves the point for the operator.
      if (i < s.size() && s[i] == '.' && dotted_word(s, i, k, l) == 0) ++i;
    } else {
      // Two-character operators are found through `next`. "#", "!=" and "<>" all give kNe, and "!"
      // on its own gives kNot.
      size_t len = 1;
      switch (c) {
        case '+': t.kind = Tok::kPlus; break;
        case '-':
          if (next == '>') { t.kind = Tok::kArrow; len = 2; } else t.kind = Tok::kMinus;
          break;
        case '*':
          if (next == '*') { t.kind = Tok::kPower; len = 2; } else t.kind = Tok::kStar;
          break;
        case '^': t.kind = Tok::kPower; break;
        case '/': t.kind = Tok::kSlash; break;
        case '%': t.kind = Tok::kPercent; break;
        case '=':
          if (next == '=') { t.kind = Tok::kExactEq; len = 2; } else t.kind = Tok::kEq;
          break;
        case '#': t.kind = Tok::kNe; break;
        case '!':
          if (next == '=') { t.kind = Tok::kNe; len = 2; } else t.kind = Tok::kNot;
          break;
        case '<':
          if (next == '=') { t.kind = Tok::kLe; len = 2; }
          else if (next == '>') { t.kind = Tok::kNe; len = 2; }
          else t.kind = Tok::kLt;
          break;
        case '>':
          if (next == '=') { t.kind = Tok::kGe; len = 2; } else t.kind = Tok::kGt;
          break;
        case '$': t.kind = Tok::kDollar; break;
        case '(': t.kind = Tok::kLParen; break;
        case ')': t.kind = Tok::kRParen; break;
        case ',': t.kind = Tok::kComma; break;
        default:
          error_pos = i;
          return false;
      }
      t.text.assign(s.substr(i, len));
      i += len;
    }
    out.push_back(std::move(t));
  }
}

}  // namespace rt::expr
