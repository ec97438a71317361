// Recursive descent over the tokens, weakest operator first:
//   .OR.  <  .AND.  <  .NOT. / !  <  comparisons and $  <  + -  <  * / %  <  ** ^  <  unary -
// Operators of equal strength group from the left.
#include <utility>

#include "runtime/expr/builtins.h"
#include "runtime/expr/lexer.h"
#include "runtime/expr/prepared.h"

namespace rt::expr {

namespace {

// Builds nodes into out_.nodes. A node's children are always added before the node itself, so
// every kid index is smaller than its parent's. Each parse method returns a node index, or -1 on
// failure, and -1 passes straight up without any further parsing.
class Parser {
 public:
  Parser(std::vector<Token>& tokens, Prepared& out) : toks_(tokens), out_(out) {}

  bool run() {
    if (peek().kind == Tok::kEnd) return false;  // empty or blank text
    int root = parse_or();
    // Tokens left over after a whole expression, as in "a b", make the parse fail.
    if (root < 0 || peek().kind != Tok::kEnd) return false;
    out_.root = root;
    return true;
  }

 private:
  const Token& peek() const { return toks_[pos_]; }
  // take never moves past the final kEnd, so reading beyond the end keeps returning kEnd, which
  // parse_primary rejects.
  Token& take() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }
  bool accept(Tok k) {
    if (peek().kind != k) return false;
    take();
    return true;
  }

  int add(Node n) {
    out_.nodes.push_back(std::move(n));
    return int(out_.nodes.size()) - 1;
  }
  int node(NodeKind kind, std::vector<int> kids) {
    Node n;
    n.kind = kind;
    n.kids = std::move(kids);
    return add(std::move(n));
  }
  int binary(BinOp op, int left, int right) {
    Node n;
    n.kind = NodeKind::kBinary;
    n.binop = op;
    n.kids = {left, right};
    return add(std::move(n));
  }

  int parse_or() {
    int left = parse_and();
    // Groups from the left: "a .OR. b .OR. c" becomes Or(Or(a, b), c).
    while (left >= 0 && accept(Tok::kOr)) {
      int right = parse_and();
      if (right < 0) return -1;
      left = node(NodeKind::kOr, {left, right});
    }
    return left;
  }

  int parse_and() {
    int left = parse_not();
    while (left >= 0 && accept(Tok::kAnd)) {
      int right = parse_not();
      if (right < 0) return -1;
      left = node(NodeKind::kAnd, {left, right});
    }
    return left;
  }

  int parse_not() {
    // ".NOT." binds more loosely than comparisons, so ".NOT. a = b" negates the whole comparison;
    // it can be repeated, as in ".NOT. .NOT. x".
    if (accept(Tok::kNot)) {
      int operand = parse_not();
      return operand < 0 ? -1 : node(NodeKind::kNot, {operand});
    }
    return parse_comparison();
  }

  static bool comparison_op(Tok t, BinOp& op) {
    switch (t) {
      case Tok::kEq: op = BinOp::kEq; return true;
      case Tok::kExactEq: op = BinOp::kExactEq; return true;
      case Tok::kNe: op = BinOp::kNe; return true;
      case Tok::kLt: op = BinOp::kLt; return true;
      case Tok::kLe: op = BinOp::kLe; return true;
      case Tok::kGt: op = BinOp::kGt; return true;
      case Tok::kGe: op = BinOp::kGe; return true;
      case Tok::kDollar: op = BinOp::kContains; return true;
      default: return false;
    }
  }

  int parse_comparison() {
    int left = parse_sum();
    BinOp op;
    // Comparisons chain from the left: "a = b = c" parses as (a = b) = c.
    while (left >= 0 && comparison_op(peek().kind, op)) {
      take();
      int right = parse_sum();
      if (right < 0) return -1;
      left = binary(op, left, right);
    }
    return left;
  }

  int parse_sum() {
    int left = parse_product();
    while (left >= 0 && (peek().kind == Tok::kPlus || peek().kind == Tok::kMinus)) {
      BinOp op = take().kind == Tok::kPlus ? BinOp::kAdd : BinOp::kSub;
      int right = parse_product();
      if (right < 0) return -1;
      left = binary(op, left, right);
    }
    return left;
  }

  int parse_product() {
    int left = parse_power();
    while (left >= 0 &&
           (peek().kind == Tok::kStar || peek().kind == Tok::kSlash || peek().kind == Tok::kPercent)) {
      Tok t = take().kind;
      BinOp op = t == Tok::kStar ? BinOp::kMul : t == Tok::kSlash ? BinOp::kDiv : BinOp::kMod;
      int right = parse_power();
      if (right < 0) return -1;
      left = binary(op, left, right);
    }
    return left;
  }

  int parse_power() {
    int left = parse_unary();
    // Powers group from the left, and unary minus binds tighter: 2**3**2 gives (2**3)**2 = 64, and
    // -2**2 gives (-2)**2 = 4.
    while (left >= 0 && accept(Tok::kPower)) {
      int right = parse_unary();
      if (right < 0) return -1;
      left = binary(BinOp::kPow, left, right);
    }
    return left;
  }

  int parse_unary() {
    if (accept(Tok::kMinus)) {
      int operand = parse_unary();
      return operand < 0 ? -1 : node(NodeKind::kNegate, {operand});
    }
    // A unary plus adds no node.
    if (accept(Tok::kPlus)) return parse_unary();
    return parse_primary();
  }

  int constant(Value v) {
    Node n;
    n.kind = NodeKind::kConstant;
    n.constant = std::move(v);
    return add(std::move(n));
  }

  int parse_primary() {
    Token& t = take();
    switch (t.kind) {
      case Tok::kNumber: return constant(Value::number(t.number, 0, t.decimals));
      case Tok::kString: return constant(Value::chr(std::move(t.text)));
      case Tok::kLogical: return constant(Value::boolean(t.logical));
      case Tok::kLParen: {
        int inner = parse_or();
        // Parentheses add no node; the inner expression's index stands in their place.
        if (inner < 0 || !accept(Tok::kRParen)) return -1;
        return inner;
      }
      case Tok::kAmpersand: {
        // A macro directly followed by "(" fails, so "&f(x)" does not parse.
        if (peek().kind == Tok::kLParen) return -1;
        Node n;
        n.kind = NodeKind::kMacro;
        n.key = std::move(t.key);
        n.written = std::move(t.text);
        return add(std::move(n));
      }
      case Tok::kName: return parse_name(t);
      default: return -1;
    }
  }

  int parse_name(Token& t) {
    Node n;
    n.key = std::move(t.key);
    n.written = std::move(t.text);
    if (accept(Tok::kArrow)) {
      if (peek().kind != Tok::kName) return -1;
      Token& field = take();
      n.alias = std::move(n.key);
      // The alias key "M" means a memory variable, so "M->X" becomes kMemvar rather than a field
      // lookup.
      n.kind = n.alias == "M" ? NodeKind::kMemvar : NodeKind::kAliasField;
      n.key = std::move(field.key);
      n.written = std::move(field.text);
      return add(std::move(n));
    }
    // A name without "(" stays a plain kName node; whether it is a field or a variable is not
    // decided here.
    if (!accept(Tok::kLParen)) {
      n.kind = NodeKind::kName;
      return add(std::move(n));
    }
    std::vector<int> args;
    // "f()" takes no arguments; "f(a,)" fails because parse_or meets ")".
    if (!accept(Tok::kRParen)) {
      do {
        int arg = parse_or();
        if (arg < 0) return -1;
        args.push_back(arg);
      } while (accept(Tok::kComma));
      if (!accept(Tok::kRParen)) return -1;
    }
    n.kids = std::move(args);
    n.builtin = find_builtin(n.key);
    if (n.builtin) {
      int count = int(n.kids.size());
      // Argument counts of built-ins are checked here, so a wrong count makes the whole text fail
      // to parse; for kCall names the count is not checked.
      if (count < n.builtin->min_args || count > n.builtin->max_args) return -1;
      n.kind = NodeKind::kBuiltin;
    } else {
      n.kind = NodeKind::kCall;
    }
    n.args.resize(n.kids.size());
    return add(std::move(n));
  }

  std::vector<Token>& toks_;
  size_t pos_ = 0;
  Prepared& out_;
};

}  // namespace

bool parse(const std::string& text, Prepared& out) {
  // The text is stored and the nodes are reset before tokenizing, so a failed parse leaves the
  // text with no nodes and root at -1.
  out.text = text;
  out.nodes.clear();
  out.root = -1;
  std::vector<Token> tokens;
  size_t error_pos = 0;
  // A lexer failure fails the parse; error_pos is not passed on.
  if (!tokenize(text, tokens, error_pos)) return false;
  Parser parser(tokens, out);
  return parser.run();
}

}  // namespace rt::expr
