// Tokens of the expression language.
//
// Blanks and tabs between tokens are skipped. A name is a letter or "_" followed by letters,
// digits and "_"; only its first 10 characters count (the token keeps the text as written
// and its key, in upper case and cut to 10). Numbers are digits with an optional point and
// further digits, or a point followed by digits. Character literals stand between double
// quotes, apostrophes, or square brackets. ".T.", ".F.", ".Y." and ".N." (either case) are
// logical literals; ".AND.", ".OR." and ".NOT." are operators.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt::expr {

enum class Tok {
  kName, kNumber, kString, kLogical,
  kPlus, kMinus, kStar, kSlash, kPercent, kPower,  // "**" and "^" are both kPower
  kEq, kExactEq, kNe, kLt, kLe, kGt, kGe, kDollar,
  kAnd, kOr, kNot,
  kLParen, kRParen, kComma, kArrow, kAmpersand,  // kAmpersand: a macro "&name", the name in text/key
  kEnd,
};

struct Token {
  Tok kind = Tok::kEnd;
  std::string text;   // as written (for literals: the content without delimiters)
  std::string key;    // names: upper case, cut to 10
  double number = 0;
  int decimals = 0;   // numbers: digits after the point
  bool logical = false;
  size_t pos = 0;     // offset of the token in the source
};

// Splits `source` into tokens ending with kEnd. False (and `error_pos` set) when a character
// cannot start a token or a literal is not closed.
bool tokenize(std::string_view source, std::vector<Token>& out, size_t& error_pos);

bool is_name_start(char c);
bool is_name_char(char c);

}  // namespace rt::expr
