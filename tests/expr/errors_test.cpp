// Failures of expressions: what reaches the error procedures, and how their answers are used.
#include "tests/expr/expr_fixture.h"

namespace rt::testing {
namespace {

// Every test here inherits the recorders from ExprTest, so `calls` holds one entry for each call
// the runtime makes to an error procedure.
class ExprErrors : public ExprTest {};

// Each case must reach EXPR_ERROR exactly once. The model replaces operands with _1, _2 in order,
// and function names appear in full, so uppe(1) shows as UPPER(_1).
TEST_F(ExprErrors, ExpressionFailuresCarryTheirModelAndOperands) {
  struct Case {
    const char* text;
    const char* info;
    const char* model;
    std::vector<std::string> operands;  // display forms
  };
  const Case cases[] = {
      {"1/0", "zero divide", "_1 / _2", {"         1", "         0"}},
      {"5%0", "zero divide", "_1 % _2", {"         5", "         0"}},
      {"'a'+1", "type mismatch", "_1 + _2", {"a", "         1"}},
      {"'a'-.t.", "type mismatch", "_1 - _2", {"a", ".T."}},
      {"1$'a'", "type mismatch", "_1 $ _2", {"         1", "a"}},
      {"'1'<2", "type mismatch", "_1 < _2", {"1", "         2"}},
      {"substr(1,2)", "type mismatch", "SUBSTR(_1, _2)", {"         1", "         2"}},
      {"str('x',2,3)", "type mismatch", "STR(_1, _2, _3)", {"x", "         2", "         3"}},
      {"uppe(1)", "type mismatch", "UPPER(_1)", {"         1"}},
      {"1 .and. .t.", "type mismatch", "_1 .AND. _2", {"         1", ".T."}},
      {".f. .or. 'x'", "type mismatch", "_1 .OR. _2", {".F.", "x"}},
      {".not. 'x'", "type mismatch", ".NOT. _1", {"x"}},
      {"-'x'", "type mismatch", "-_1", {"x"}},
  };
  for (const Case& c : cases) {
    // The list is cleared for each case, so the size check counts only the calls made by this
    // text.
    calls.clear();
    // The recorder returns expr_result, so the text can come back only if the failing operation
    // took EXPR_ERROR's answer as its value.
    expr_result = Value::chr("replacement");
    Value v = eval_text(c.text);
    ASSERT_EQ(calls.size(), 1u) << c.text;
    EXPECT_EQ(calls[0].cls, ErrorClass::kExpr) << c.text;
    EXPECT_EQ(calls[0].info, c.info) << c.text;
    EXPECT_EQ(calls[0].model, c.model) << c.text;
    std::vector<std::string> operands;
    // display() gives each operand its shown form, where numbers are right-aligned in ten columns,
    // as in "         1".
    for (const Value& op : calls[0].operands) operands.push_back(display(op));
    EXPECT_EQ(operands, c.operands) << c.text;
    EXPECT_EQ(v.str, "replacement") << c.text;  // EXPR_ERROR's value is the operation's value
  }
}

// The recorder answers 5 for 1/0, and the evaluation then continues with 5+2, giving 7.
TEST_F(ExprErrors, ReplacementValueGoesOnIntoTheRestOfTheExpression) {
  expr_result = Value::number(5);
  Value v = eval_text("1/0+2");
  ASSERT_TRUE(v.is_num());
  EXPECT_EQ(v.num, 7);
}

TEST_F(ExprErrors, TextsThatDoNotParse) {
  // Each text fails in prepare(), which returns null after one "expression error" call. This
  // covers empty or blank text, unbalanced parentheses, an unfinished string and a wrong argument
  // count, such as upper() or str() with four arguments.
  for (const char* text : {"", "   ", "1 +", "(1", "1)", "f(1,", "a b", "upper()", "str(1,2,3,4)", "m->", "&x(1)", "'abc"}) {
    calls.clear();
    EXPECT_EQ(prepare(text), nullptr) << text;
    ASSERT_EQ(calls.size(), 1u) << text;
    EXPECT_EQ(calls[0].info, "expression error") << text;
  }
}

// NAME is a field, yet M->name is still undefined because M-> asks only for a variable. An alias
// comes back in upper case and a function name fully in upper case.
TEST_F(ExprErrors, UndefinedNamesShowAsWritten) {
  fields.set({{"NAME", Value::chr("x")}});
  struct Case {
    const char* text;
    const char* info;
    const char* name;
  };
  const Case cases[] = {
      {"nosuch+1", "undefined identifier", "nosuch"},
      {"M->name", "undefined identifier", "M->name"},
      {"catdb->Vendor", "undefined identifier", "CATDB->Vendor"},
      {"&macro", "undefined identifier (in macro)", "macro"},
      {"Foo(1)", "missing EXTERNAL", "Foo"},
      {"eof()", "missing EXTERNAL", "EOF"},
  };
  for (const Case& c : cases) {
    calls.clear();
    // With no on_undefined, the recorder answers false and evaluation ends the program by throwing
    // ProgramEnd.
    EXPECT_THROW(eval_text(c.text), ProgramEnd) << c.text;  // UNDEF_ERROR said no: the end
    ASSERT_EQ(calls.size(), 1u) << c.text;
    EXPECT_EQ(calls[0].cls, ErrorClass::kUndef) << c.text;
    EXPECT_EQ(calls[0].info, c.info) << c.text;
    EXPECT_EQ(calls[0].model, "_1") << c.text;
    ASSERT_EQ(calls[0].operands.size(), 1u) << c.text;
    EXPECT_EQ(calls[0].operands[0].str, c.name) << c.text;
    // Ending the program leaves the policy spent, so each case needs a fresh one with the
    // recorders installed again.
    restart_policy();
  }
}

TEST_F(ExprErrors, ReadingAMissingVariable) {
  // Reading a variable directly takes the same UNDEF_ERROR path as a name inside an expression.
  EXPECT_THROW(get_var("defzipdrive"), ProgramEnd);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].info, "undefined identifier");
  EXPECT_EQ(calls[0].operands.at(0).str, "defzipdrive");
}

// When UNDEF_ERROR answers true, the name is looked up again. Here the retry finds 41, so later+1
// gives 42, with still only one error call.
TEST_F(ExprErrors, RetryLooksTheNameUpAgain) {
  on_undefined = [] {
    declare_public("later");  // a private would go when the error procedure returns
    set_var("later", Value::number(41));
    return true;
  };
  Value v = eval_text("later+1");
  ASSERT_TRUE(v.is_num());
  EXPECT_EQ(v.num, 42);
  EXPECT_EQ(calls.size(), 1u);

  on_undefined = [] {
    // The function registered inside the handler is found when eof() is looked up again.
    register_function("EOF", [](std::vector<Value>&) { return Value::boolean(true); });
    return true;
  };
  v = eval_text("eof()");
  EXPECT_TRUE(v.is_logic() && v.logic);
}

// num holds a number, not text; bad holds text that does not parse; self expands to itself, and
// expansion must stop rather than recurse. Each failure is tagged "(in macro)" and has the model
// &_1.
TEST_F(ExprErrors, MacroFailures) {
  set_var("num", Value::number(3));
  set_var("bad", Value::chr("1 +"));
  set_var("self", Value::chr("&self"));
  struct Case {
    const char* text;
    const char* info;
  };
  const Case cases[] = {
      {"&num", "type mismatch (in macro)"},
      {"&bad", "expression error (in macro)"},
      {"&self", "expression error (in macro)"},  // refers to itself: stops
  };
  for (const Case& c : cases) {
    calls.clear();
    eval_text(c.text);
    ASSERT_EQ(calls.size(), 1u) << c.text;
    EXPECT_EQ(calls[0].info, c.info) << c.text;
    EXPECT_EQ(calls[0].model, "&_1") << c.text;
  }
}

// While the ErrorContext lives, its word is added to the error info. The block ends it before the
// assertions run.
TEST_F(ExprErrors, ContextWordsOfTheCaller) {
  PreparedPtr p = prepare("1+'x'");
  ASSERT_TRUE(p);
  {
    ErrorContext context("filter");
    evaluate(*p);
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].info, "type mismatch (in filter)");
}

// The recorded line is the caller's source line, so the eval_text call must stay directly below
// this one. The procedure's name is reported in upper case.
TEST_F(ExprErrors, LineOfTheProgramStatement) {
  Procedure proc("lookup");
  int line = __LINE__ + 1;
  eval_text("1/0");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "LOOKUP");
  EXPECT_EQ(calls[0].line, line);
}

}  // namespace
}  // namespace rt::testing
