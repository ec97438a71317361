// The tokens of the expression language.
#include <gtest/gtest.h>

#include "runtime/expr/lexer.h"

namespace rt::expr {
namespace {

// Token kinds as letters, with the text of names, literals and macros: "N(a) + N(b) $".
std::string tokens_of(const std::string& source) {
  // tokenize reports failure by returning false and leaves in error_pos the offset where the token
  // it could not read begins, so a failing source turns into the single string "error at N".
  std::vector<Token> toks;
  size_t error_pos = 0;
  if (!tokenize(source, toks, error_pos)) return "error at " + std::to_string(error_pos);
  std::string out;
  for (const Token& t : toks) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      // Names and macros show their key rather than their text: upper case, cut to ten characters,
      // so "descriptionx" shows as DESCRIPTIO.
      case Tok::kName: out += "N(" + t.key + ")"; break;
      // The number keeps its source text, with its count of digits after the point: "1.50" gives 2
      // and "7." gives 0.
      case Tok::kNumber: out += "#(" + t.text + "/" + std::to_string(t.decimals) + ")"; break;
      case Tok::kString: out += "S(" + t.text + ")"; break;
      case Tok::kLogical: out += t.logical ? "T" : "F"; break;
      case Tok::kAmpersand: out += "&(" + t.key + ")"; break;
      case Tok::kPlus: out += "+"; break;
      case Tok::kMinus: out += "-"; break;
      case Tok::kStar: out += "*"; break;
      case Tok::kSlash: out += "/"; break;
      case Tok::kPercent: out += "%"; break;
      case Tok::kPower: out += "pow"; break;
      case Tok::kEq: out += "="; break;
      case Tok::kExactEq: out += "=="; break;
      case Tok::kNe: out += "ne"; break;
      case Tok::kLt: out += "<"; break;
      case Tok::kLe: out += "<="; break;
      case Tok::kGt: out += ">"; break;
      case Tok::kGe: out += ">="; break;
      case Tok::kDollar: out += "$"; break;
      case Tok::kAnd: out += "and"; break;
      case Tok::kOr: out += "or"; break;
      case Tok::kNot: out += "not"; break;
      case Tok::kLParen: out += "("; break;
      case Tok::kRParen: out += ")"; break;
      case Tok::kComma: out += ","; break;
      case Tok::kArrow: out += "->"; break;
      // Every successful list ends with this token, so even the empty source gives "end".
      case Tok::kEnd: out += "end"; break;
    }
  }
  return out;
}

TEST(Tokens, EveryKindOfToken) {
  struct Case {
    const char* source;
    const char* want;
  };
  // A period after a number or macro is read as part of ".and." where one follows ("3.and.x");
  // otherwise it ends the macro name and is dropped ("&mac.+1").
  const Case cases[] = {
      {"uppe(type)", "N(UPPE) ( N(TYPE) ) end"},
      {"descriptionx+_a1", "N(DESCRIPTIO) + N(_A1) end"},
      {" \tx\t ", "N(X) end"},
      {"12 1.50 .5 7.", "#(12/0) #(1.50/2) #(.5/1) #(7./0) end"},
      {"3.and.x", "#(3/0) and N(X) end"},
      {"\"it's\" 'say \"hi\"' [a'\"b] ''", "S(it's) S(say \"hi\") S(a'\"b) S() end"},
      {".T. .f. .Y. .n.", "T F T F end"},
      {"a.AND.b .or. .Not.c !d", "N(A) and N(B) or not N(C) not N(D) end"},
      {"+-*/%", "+ - * / % end"},
      {"** ^", "pow pow end"},
      {"= == <> # != < <= > >= $", "= == ne ne ne < <= > >= $ end"},
      {"catdb->name m->x", "N(CATDB) -> N(NAME) N(M) -> N(X) end"},
      {"f(a,b)", "N(F) ( N(A) , N(B) ) end"},
      {"&mac.+1", "&(MAC) + #(1/0) end"},
      {"&mac.and.x", "&(MAC) and N(X) end"},
      {"", "end"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens_of(c.source), c.want) << c.source;
}

// The offset is where the bad token starts: an unclosed string fails at its opening quote, while a
// lone "&", ".", ";" or ":" fails at its own position.
TEST(Tokens, CharactersThatStartNoToken) {
  struct Case {
    const char* source;
    size_t at;
  };
  const Case cases[] = {
      {"'abc", 0}, {"x+\"abc", 2}, {"[abc", 0}, {"a @ b", 2}, {"a . b", 2}, {"a;b", 1}, {"a & b", 2}, {"x:=1", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens_of(c.source), "error at " + std::to_string(c.at)) << c.source;
}

}  // namespace
}  // namespace rt::expr
