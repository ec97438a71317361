// Preparing and evaluating expressions: names resolved at each evaluation (a field of the
// current work area, then a variable), functions bound when parsed, failures handed to the
// error policy with the model of the failed operation and its operands.
#include <unordered_map>

#include "runtime/errors/errors.h"
#include "runtime/expr/builtins.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/prepared.h"
#include "runtime/expr/variables.h"

namespace rt {

namespace {

FieldSource* g_fields = nullptr;
bool g_exact = false;

// Operations supplied with register_function: for built-ins by their operation, for other
// names by key.
struct Registry {
  std::vector<Function> builtin_ops;
  std::unordered_map<std::string, Function> named;
};

Registry& registry() {
  static Registry r;
  if (r.builtin_ops.empty()) r.builtin_ops.resize(expr::builtin_table().size());
  return r;
}

// A macro whose text holds a macro ... stops here.
constexpr int kMaxMacroDepth = 32;
int g_macro_depth = 0;

}  // namespace

void set_field_source(FieldSource* source) { g_fields = source; }
FieldSource* field_source() { return g_fields; }
void set_exact(bool on) { g_exact = on; }
bool exact() { return g_exact; }

void register_function(const std::string& name, Function fn) {
  std::string key = var_key(name);
  Registry& r = registry();
  if (const expr::Builtin* b = expr::builtin_named(key)) {
    r.builtin_ops[size_t(b->op)] = std::move(fn);
  } else {
    r.named[key] = std::move(fn);
  }
}

namespace expr {

namespace {

void set_nil(Value& out) {
  set_bool(out, false);
  out.kind = Kind::kNil;
}

// Hands an expression failure to the policy; its value (if it gives one) becomes `out`.
void fail_expr(const char* description, std::string model, std::vector<Value> operands, Value& out) {
  Resolution r = raise_expr(description, std::move(model), std::move(operands));
  if (r.outcome == Outcome::kValue) {
    out = std::move(r.value);
  } else {
    set_nil(out);
  }
}

const char* describe(Status s) { return s == Status::kZeroDivide ? "zero divide" : "type mismatch"; }

// "NAME(_1, _2)" for a function given that many arguments.
std::string call_model(const char* name, size_t count) {
  std::string m = name;
  m += '(';
  for (size_t i = 0; i < count; ++i) {
    if (i) m += ", ";
    m += '_';
    m += char('1' + i);
  }
  m += ')';
  return m;
}

std::vector<Value> first_operands(const std::vector<Value>& args) {
  return std::vector<Value>(args.begin(), args.begin() + long(std::min<size_t>(args.size(), 3)));
}

class Evaluator {
 public:
  explicit Evaluator(const Prepared& p) : p_(p) {}

  void eval(int index, Value& out) {
    const Node& n = p_.nodes[size_t(index)];
    switch (n.kind) {
      case NodeKind::kConstant: assign(out, n.constant); return;
      case NodeKind::kName: name(n, out); return;
      case NodeKind::kMemvar: memvar(n, out); return;
      case NodeKind::kAliasField: alias_field(n, out); return;
      case NodeKind::kMacro: macro(n, out); return;
      case NodeKind::kBinary: binary(n, out); return;
      case NodeKind::kAnd:
      case NodeKind::kOr: logical(n, out); return;
      case NodeKind::kNot: {
        eval(n.kids[0], out);
        if (!out.is_logic()) {
          fail_expr("type mismatch", ".NOT. _1", {out}, out);
          return;
        }
        set_bool(out, !out.logic);
        return;
      }
      case NodeKind::kNegate: {
        eval(n.kids[0], out);
        if (negate(out, out) != Status::kOk) fail_expr("type mismatch", "-_1", {out}, out);
        return;
      }
      case NodeKind::kBuiltin: builtin(n, out); return;
      case NodeKind::kCall: call(n, out); return;
    }
  }

 private:
  void name(const Node& n, Value& out) {
    for (;;) {
      if (g_fields) {
        uint64_t token = g_fields->layout_token();
        if (token != 0) {
          if (!n.layout_known || n.layout != token) {
            n.field = g_fields->field_index(n.key);
            n.layout = token;
            n.layout_known = true;
          }
          if (n.field >= 0) {
            g_fields->field_value(n.field, out);
            return;
          }
        }
      }
      if (const Value* v = find_var_key(n.key)) {
        assign(out, *v);
        return;
      }
      if (!undefined(n.written, "undefined identifier", out)) return;
    }
  }

  void memvar(const Node& n, Value& out) {
    for (;;) {
      if (const Value* v = find_var_key(n.key)) {
        assign(out, *v);
        return;
      }
      if (!undefined("M->" + n.written, "undefined identifier", out)) return;
    }
  }

  void alias_field(const Node& n, Value& out) {
    for (;;) {
      if (g_fields && g_fields->alias_field(n.alias, n.key, out)) return;
      if (!undefined(n.alias + "->" + n.written, "undefined identifier", out)) return;
    }
  }

  // Raises UNDEF_ERROR; true when the policy wants the lookup tried again.
  static bool undefined(const std::string& written, const char* description, Value& out) {
    Resolution r = raise_undef(written, description);
    if (r.outcome == Outcome::kRetry) return true;
    if (r.outcome == Outcome::kValue) {
      out = std::move(r.value);
    } else {
      set_nil(out);
    }
    return false;
  }

  void macro(const Node& n, Value& out) {
    ErrorContext context("macro");
    const Value* v = nullptr;
    for (;;) {
      v = find_var_key(n.key);
      if (v) break;
      if (!undefined(n.written, "undefined identifier", out)) return;
    }
    if (!v->is_char()) {
      fail_expr("type mismatch", "&_1", {*v}, out);
      return;
    }
    if (g_macro_depth >= kMaxMacroDepth) {
      fail_expr("expression error", "&_1", {*v}, out);
      return;
    }
    if (!n.macro || n.macro->text != v->str) {
      auto fresh = std::make_shared<Prepared>();
      if (!parse(v->str, *fresh)) {
        fail_expr("expression error", "&_1", {*v}, out);
        return;
      }
      n.macro = std::move(fresh);
    }
    std::shared_ptr<const Prepared> inner = n.macro;  // kept alive while it runs
    ++g_macro_depth;
    struct Leave {
      ~Leave() { --g_macro_depth; }
    } leave;
    evaluate_into(*inner, out);
  }

  void binary(const Node& n, Value& out) {
    const Node& right = p_.nodes[size_t(n.kids[1])];
    // "+" and "-" build their result in `out` from the left operand; the others read both
    // operands from the children's own buffers.
    bool grow_left = n.binop == BinOp::kAdd || n.binop == BinOp::kSub;
    Value& left = grow_left ? out : p_.nodes[size_t(n.kids[0])].scratch;
    eval(n.kids[0], left);
    eval(n.kids[1], right.scratch);
    Status s = apply_binary(n.binop, left, right.scratch, out, g_exact);
    if (s != Status::kOk) {
      std::string model = std::string("_1 ") + binop_text(n.binop) + " _2";
      fail_expr(describe(s), std::move(model), {left, right.scratch}, out);
    }
  }

  void logical(const Node& n, Value& out) {
    bool is_and = n.kind == NodeKind::kAnd;
    const char* model = is_and ? "_1 .AND. _2" : "_1 .OR. _2";
    eval(n.kids[0], out);
    if (!out.is_logic()) {
      Value& right = p_.nodes[size_t(n.kids[1])].scratch;
      eval(n.kids[1], right);
      fail_expr("type mismatch", model, {out, right}, out);
      return;
    }
    // The right side is not evaluated when the left decides.
    if (out.logic != is_and) return;
    Value left = out;
    eval(n.kids[1], out);
    if (!out.is_logic()) fail_expr("type mismatch", model, {left, out}, out);
  }

  void eval_args(const Node& n) {
    for (size_t i = 0; i < n.kids.size(); ++i) eval(n.kids[i], n.args[i]);
  }

  void builtin(const Node& n, Value& out) {
    const Builtin* b = n.builtin;
    Registry& r = registry();
    if (b->op == if_op() && !r.builtin_ops[size_t(b->op)]) {
      // IF/IIF evaluates only the branch it chooses.
      Value& condition = n.args[0];
      eval(n.kids[0], condition);
      if (!condition.is_logic()) {
        eval(n.kids[1], n.args[1]);
        eval(n.kids[2], n.args[2]);
        fail_expr("type mismatch", call_model(b->name, 3), first_operands(n.args), out);
        return;
      }
      eval(n.kids[condition.logic ? 1 : 2], out);
      return;
    }
    eval_args(n);
    for (;;) {
      if (r.builtin_ops[size_t(b->op)]) {
        Function supplied = r.builtin_ops[size_t(b->op)];  // it may be replaced while it runs
        out = supplied(n.args);
        return;
      }
      if (b->body) {
        Status s = b->body(n.args, out);
        if (s != Status::kOk) fail_expr(describe(s), call_model(b->name, n.args.size()), first_operands(n.args), out);
        return;
      }
      if (!undefined(builtin_table()[size_t(b->op)].name, "missing EXTERNAL", out)) return;
    }
  }

  void call(const Node& n, Value& out) {
    eval_args(n);
    Registry& r = registry();
    for (;;) {
      auto it = r.named.find(n.key);
      if (it != r.named.end() && it->second) {
        Function fn = it->second;  // the function may register others while it runs
        out = fn(n.args);
        return;
      }
      if (!undefined(n.written, "missing EXTERNAL", out)) return;
    }
  }

  const Prepared& p_;
};

// Does every name in the expression lead somewhere? "U" when a name is unknown, "UI" when a
// function is; "" when all are.
std::string unknown_names(const Prepared& p) {
  Registry& r = registry();
  for (const Node& n : p.nodes) {
    switch (n.kind) {
      case NodeKind::kName: {
        bool field = g_fields && g_fields->layout_token() != 0 && g_fields->field_index(n.key) >= 0;
        if (!field && !find_var_key(n.key)) return "U";
        break;
      }
      case NodeKind::kMemvar:
        if (!find_var_key(n.key)) return "U";
        break;
      case NodeKind::kAliasField: {
        Value scratch;
        if (!g_fields || !g_fields->alias_field(n.alias, n.key, scratch)) return "U";
        break;
      }
      case NodeKind::kMacro: {
        const Value* v = find_var_key(n.key);
        if (!v || !v->is_char()) return "U";
        break;
      }
      case NodeKind::kBuiltin:
        if (!n.builtin->body && !r.builtin_ops[size_t(n.builtin->op)]) return "UI";
        break;
      case NodeKind::kCall: {
        auto it = r.named.find(n.key);
        if (it == r.named.end() || !it->second) return "UI";
        break;
      }
      default: break;
    }
  }
  return "";
}

}  // namespace

// TYPE(text): the kind of the value the text gives, "C" "N" "D" "L" "A"; "U" for nothing or an
// unknown name, "UE" for a text that does not parse, "UI" for an unknown function.
Status type_of_text(std::vector<Value>& args, Value& out) {
  if (!args[0].is_char()) return Status::kTypeMismatch;
  Prepared p;
  if (!parse(args[0].str, p)) {
    set_chr(out, "UE");
    return Status::kOk;
  }
  std::string unknown = unknown_names(p);
  if (!unknown.empty()) {
    set_chr(out, unknown);
    return Status::kOk;
  }
  Value v;
  evaluate_into(p, v);
  const char* letter = "U";
  switch (v.kind) {
    case Kind::kChar: letter = "C"; break;
    case Kind::kNum: letter = "N"; break;
    case Kind::kDate: letter = "D"; break;
    case Kind::kLogic: letter = "L"; break;
    case Kind::kArray: letter = "A"; break;
    case Kind::kNil: break;
  }
  set_chr(out, letter);
  return Status::kOk;
}

}  // namespace expr

PreparedPtr prepare(const std::string& text, std::source_location loc) {
  note_caller_line(loc);
  auto p = std::make_shared<Prepared>();
  if (expr::parse(text, *p)) return p;
  raise_expr("expression error");
  return nullptr;
}

const std::string& source_text(const Prepared& p) { return p.text; }

void evaluate_into(const Prepared& p, Value& out) {
  if (p.root < 0) {
    expr::set_nil(out);
    return;
  }
  if (p.busy > 0) {
    // Evaluated again while it runs (a function it calls evaluates it): the running
    // evaluation owns the buffers, so this one works on a copy.
    Prepared copy = p;
    copy.busy = 0;
    evaluate_into(copy, out);
    return;
  }
  ++p.busy;
  struct Release {
    const Prepared& p;
    ~Release() { --p.busy; }
  } release{p};
  expr::Evaluator(p).eval(p.root, out);
}

Value evaluate(const Prepared& p, std::source_location loc) {
  note_caller_line(loc);
  Value out;
  evaluate_into(p, out);
  return out;
}

Value eval_text(const std::string& text, std::source_location loc) {
  note_caller_line(loc);
  auto p = std::make_shared<Prepared>();
  if (!expr::parse(text, *p)) {
    Resolution r = raise_expr("expression error");
    return r.outcome == Outcome::kValue ? r.value : Value{};
  }
  Value out;
  evaluate_into(*p, out);
  return out;
}

}  // namespace rt
