// Evaluating expressions: precedence, operators, comparisons and the built-in functions.
#include <cstdio>

#include "tests/expr/expr_fixture.h"

namespace rt::testing {
namespace {

// A value as "kind:content" so that one table column can hold any kind.
std::string shown(const Value& v) {
  // Numbers print with %.10g, so 3.75 shows as N:3.75 and 2.0 as N:2.
  char buf[64];
  switch (v.kind) {
    case Kind::kChar: return "C:" + v.str;
    case Kind::kNum: std::snprintf(buf, sizeof buf, "N:%.10g", v.num); return buf;
    case Kind::kLogic: return v.logic ? "L:T" : "L:F";
    case Kind::kDate: {
      int y, m, d;
      calendar(v.date, y, m, d);
      std::snprintf(buf, sizeof buf, "D:%04d-%02d-%02d", y, m, d);
      // A zero date is blank; its calendar breakdown is ignored and it shows as D:blank.
      return v.date ? buf : "D:blank";
    }
    case Kind::kArray: return "A";
    case Kind::kNil: break;
  }
  // Nil, and any kind without its own case, shows as U.
  return "U";
}

struct Case {
  const char* text;
  const char* want;
};

class Eval : public ExprTest {
 protected:
  // eval_ok also fails the test when any error procedure was called, so every case here must
  // evaluate cleanly.
  void check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(shown(eval_ok(c.text)), c.want) << c.text;
  }
};

// 2**3**2 gives 64, so powers group left, as (2**3)**2. -2**2 gives 4, so unary minus binds
// tighter than the power. Comparison binds tighter than .NOT., .NOT. tighter than .AND., and .AND.
// tighter than .OR.; .y. and .n. are also logical literals.
TEST_F(Eval, PrecedenceAndLeftGrouping) {
  check({
      {"1+2*3", "N:7"},
      {"(1+2)*3", "N:9"},
      {"10-4-3", "N:3"},
      {"100/10/5", "N:2"},
      {"2*3%4", "N:2"},
      {"2**3**2", "N:64"},
      {"2^3*2", "N:16"},
      {"-2**2", "N:4"},
      {"2*-3", "N:-6"},
      {"1+1=2", "L:T"},
      {"'a'+'b'$'xaby'", "L:T"},
      {".NOT. .F. .AND. .F.", "L:F"},
      {".NOT. 1=2", "L:T"},
      {"!.F.", "L:T"},
      {".T. .OR. .F. .AND. .F.", "L:T"},
      {".F. .AND. .T. .OR. .T.", "L:T"},
      {".y. .and. .not. .n.", "L:T"},
  });
}

// With exact comparison off, = compares the left text only up to the right text's length. So
// 'ABC'='AB' and 'ABC'='' are true, while 'AB'='ABC' is false. == is byte exact, so trailing
// blanks count.
TEST_F(Eval, TextEqualityWithExactComparisonOff) {
  check({
      {"'ABC'='AB'", "L:T"},
      {"'AB'='ABC'", "L:F"},
      {"'ABC'=''", "L:T"},
      {"''='ABC'", "L:F"},
      {"'AB '='AB'", "L:T"},
      {"'AB'='AB '", "L:F"},
      {"'ABC'<>'AB'", "L:F"},
      {"'AB'#'ABC'", "L:T"},
      {"'AB'!='AB'", "L:F"},
      {"'AB'<'ABC'", "L:T"},
      {"'ABC'<'ABD'", "L:T"},
      {"'B'>'ABC'", "L:T"},
      {"'ABC'>='AB'", "L:T"},
      {"'ABC'<='AB'", "L:T"},
      {"'a'<'B'", "L:F"},  // byte order: lower case after upper case
      {"'AB'=='AB '", "L:F"},
      {"'AB'=='AB'", "L:T"},
      {"2<10", "L:T"},
      {"ctod('01/02/96')>ctod('12/31/95')", "L:T"},
      {".F.<.T.", "L:T"},
  });
}

// With exact comparison on, a prefix no longer matches, but trailing blanks on either side are
// ignored.
TEST_F(Eval, TextEqualityWithExactComparisonOn) {
  set_exact(true);
  check({
      {"'ABC'='AB'", "L:F"},
      {"'AB '='AB'", "L:T"},
      {"'AB'='AB  '", "L:T"},
      {"'AB'<'ABC'", "L:T"},
      {"'ABC'=''", "L:F"},
  });
}

// $ is byte exact, so "n" fails while "N" passes. An empty choice fails both tests, and only byte
// 200 satisfies the chr(200) test.
TEST_F(Eval, ChoiceTestsOfTheMenus) {
  const char* menu = "choice$'1234567890NHRD' .or.choice=chr(200)";
  struct Choice {
    std::string choice;
    bool want;
  };
  const Choice choices[] = {{"N", true}, {"0", true}, {"X", false}, {"n", false}, {"", false},
                            {std::string(1, char(200)), true}, {std::string(1, char(201)), false}};
  for (const Choice& c : choices) {
    set_var("choice", Value::chr(c.choice));
    Value v = eval_ok(menu);
    ASSERT_TRUE(v.is_logic());
    // The byte code is printed because bytes 200 and 201 may not display.
    EXPECT_EQ(v.logic, c.want) << "choice " << int((unsigned char)(c.choice.empty() ? 0 : c.choice[0]));
  }
}

// An empty left operand is never contained, and case must match.
TEST_F(Eval, ContainsIsByteExact) {
  check({
      {"'bc'$'abc'", "L:T"},
      {"'a'$'ABC'", "L:F"},
      {"''$'abc'", "L:F"},
      {"'abc'$'bc'", "L:F"},
      {"'c '$'abc'", "L:F"},
  });
}

// Text minus text moves the left's trailing blanks to the end: 'ab  '-'cd' gives "abcd  ". A date
// minus a date counts days, giving 29 for February 1996, and a blank date stays blank after adding
// 5.
TEST_F(Eval, JoiningAndSubtracting) {
  check({
      {"'ab  '+'cd'", "C:ab  cd"},
      {"'ab  '-'cd'", "C:abcd  "},
      {"'  '-'x'", "C:x  "},
      {"1.5+2.25", "N:3.75"},
      {"7-10", "N:-3"},
      {"7%3", "N:1"},
      {"ctod('02/28/96')+1", "D:1996-02-29"},
      {"1+ctod('12/31/99')", "D:2000-01-01"},
      {"ctod('03/01/96')-1", "D:1996-02-29"},
      {"ctod('03/01/96')-ctod('02/01/96')", "N:29"},
      {"ctod('')+5", "D:blank"},
  });
}

// With no width, str uses ten columns. A number too wide for its width gives that many asterisks.
// Halves round away from zero (2.5 gives 3, -2.5 gives -3), and 1.005 gives 1.01.
TEST_F(Eval, StrFormatting) {
  check({
      {"str(7,3,0)", "C:  7"},
      {"str(7)", "C:         7"},
      {"str(-7.5,5,1)", "C: -7.5"},
      {"str(1234,3)", "C:***"},
      {"str(12.5,4,2)", "C:****"},
      {"str(3.14159,6,2)", "C:  3.14"},
      {"str(2.5,1)", "C:3"},
      {"str(-2.5,2)", "C:-3"},
      {"str(1.005,4,2)", "C:1.01"},
      {"str(1.5)", "C:         1.5"},
      {"str(1/3,6,3)", "C: 0.333"},
  });
}

// Any four-letter start of a built-in name calls it, and both iif and if are accepted.
TEST_F(Eval, FunctionNamesMayBeCutToFourLetters) {
  check({
      {"uppe('ab1z')", "C:AB1Z"},
      {"UPPER('x'+chr(129))", std::string("C:X\x81").c_str()},
      {"subs('abcdef',2,3)", "C:bcd"},
      {"repl('ab',3)", "C:ababab"},
      {"rtri('a  ')", "C:a"},
      {"tran('abc','@!')", "C:ABC"},
      {"iif(.t.,1,2)", "N:1"},
      {"if(.f.,1,2)", "N:2"},
  });
  // Too short to be cut, or longer than the name: not built in.
  for (const char* text : {"upp('a')", "uppercase('a')", "st(1)"}) {
    // Each unknown name ends the program, so the policy is restarted for the next text.
    calls.clear();
    EXPECT_THROW(eval_text(text), ProgramEnd) << text;
    ASSERT_EQ(calls.size(), 1u) << text;
    EXPECT_EQ(calls[0].info, "missing EXTERNAL") << text;
    restart_policy();
  }
}

// chr(321) gives "A", as 321 wraps to 65. at() of empty text is 0. A negative start in substr
// counts from the end, and a start past the end or a negative length gives empty text. An invalid
// date gives eight blanks from dtos. dow counts Thursday as 5. type() answers UE for text that
// does not parse and UI for an unknown function.
TEST_F(Eval, BuiltinsForTextNumbersAndDates) {
  set_var("d", eval_text("ctod('03/07/96')"));
  check({
      {"len('abc')", "N:3"},
      {"at('c','abc')", "N:3"},
      {"at('','abc')", "N:0"},
      {"ltrim('  a ')", "C:a "},
      {"trim(' a  ')", "C: a"},
      {"lower('AbC')", "C:abc"},
      {"space(3)", "C:   "},
      {"chr(65)", "C:A"},
      {"chr(321)", "C:A"},
      {"asc('A')", "N:65"},
      {"substr('abcdef',4)", "C:def"},
      {"substr('abcdef',-2)", "C:ef"},
      {"substr('abc',5)", "C:"},
      {"substr('abc',2,-1)", "C:"},
      {"val('  12.50xyz')", "N:12.5"},
      {"val('-3')", "N:-3"},
      {"int(-7.9)", "N:-7"},
      {"round(2.345,2)", "N:2.35"},
      {"round(-2.5,0)", "N:-3"},
      {"round(1234,-2)", "N:1200"},
      {"abs(-4)", "N:4"},
      {"max(1,2)", "N:2"},
      {"min(1,2)", "N:1"},
      {"sqrt(16)", "N:4"},
      {"empty('  ')", "L:T"},
      {"empty(0)", "L:T"},
      {"empty('a')", "L:F"},
      {"empty(ctod(''))", "L:T"},
      {"dtos(d)", "C:19960307"},
      {"dtoc(d)", "C:03/07/96"},
      {"dtos(ctod('13/01/96'))", "C:        "},
      {"year(d)", "N:1996"},
      {"month(d)", "N:3"},
      {"day(d)", "N:7"},
      {"cdow(d)", "C:Thursday"},
      {"dow(d)", "N:5"},
      {"cmonth(d)", "C:March"},
      {"transform(1234.5,'9,999.99')", "C:1,234.50"},
      {"transform(5,'9,999')", "C:    5"},
      {"type('1+1')", "C:N"},
      {"type('d')", "C:D"},
      {"type('nosuch')", "C:U"},
      {"type('1+')", "C:UE"},
      {"type('nosuchfn()')", "C:UI"},
  });
}

// eval_ok would fail if the branch not taken raised 1/0 or an undefined name, so that branch is
// never evaluated.
TEST_F(Eval, IifEvaluatesOnlyTheChosenBranch) {
  check({{"iif(.f.,1/0,2)", "N:2"}, {"iif(.t.,'x',nosuch)", "C:x"}});
}

// procname() names the innermost procedure, and procname(1) names the one above it. A level deeper
// than the stack gives empty text.
TEST_F(Eval, ProcedureNameAndLine) {
  Procedure p("custedit");
  Procedure q("fcopy");
  check({{"procname()", "C:FCOPY"}, {"procname(1)", "C:CUSTEDIT"}, {"procname(9)", "C:"}});
}

// A field wins over a variable of the same name unless M-> is written. DISKNUM carries width 3,
// which str() uses when no width is given.
TEST_F(Eval, NamesAreFieldsBeforeVariables) {
  fields.set({{"NAME", Value::chr("Arial   ")}, {"DISKNUM", Value::number(7, 3, 0)}, {"CATNAME", Value::chr("ARIAL.ZIP")}});
  set_var("name", Value::chr("variable"));
  set_var("text", Value::chr("RIA"));
  check({
      {"name", "C:Arial   "},
      {"m->name", "C:variable"},
      {"str(disknum,3,0)+catname", "C:  7ARIAL.ZIP"},
      {"str(disknum)", "C:  7"},
      {"text$uppe(name)", "L:T"},
  });
  // An empty table gives layout token 0, so names fall through to variables.
  fields.set({});  // no table: the variable shows through
  check({{"name", "C:variable"}});
  fields.add_alias("DBTYPES", {{"TYPE", Value::chr("TT")}});
  check({{"dbtypes->type", "C:TT"}});
}

// Two names in fifty runs cost two index lookups. Replacing the fields changes the layout token,
// which forces new lookups. The swapped order then proves the old indexes are not reused.
TEST_F(Eval, FieldIndexIsFoundOncePerLayout) {
  fields.set({{"NAME", Value::chr("A")}, {"VENDOR", Value::chr("B")}});
  PreparedPtr p = prepare("name+vendor");
  ASSERT_TRUE(p);
  for (int i = 0; i < 50; ++i) {
    fields.set_value("NAME", Value::chr(std::string(1, char('a' + i % 26))));
    EXPECT_EQ(evaluate(*p).str, std::string(1, char('a' + i % 26)) + "B");
  }
  EXPECT_EQ(fields.index_lookups, 2);
  fields.set({{"VENDOR", Value::chr("V")}, {"NAME", Value::chr("N")}});  // another table
  EXPECT_EQ(evaluate(*p).str, "NV");
  EXPECT_EQ(fields.index_lookups, 4);
}

// lastrec() and recc() both reach the registered RECCOUNT, as the counter's 1 then 2 shows.
TEST_F(Eval, RegisteredFunctionsSupplyBuiltinsAndProgramFunctions) {
  int records = 0;
  register_function("RECCOUNT", [&](std::vector<Value>&) { return Value::number(++records); });
  register_function("MEMOLINE", [](std::vector<Value>& args) {
    return Value::chr(args[0].str.substr(0, size_t(args[1].num)));
  });
  check({{"lastrec()", "N:1"}, {"recc()", "N:2"}, {"memoline('abcdef',2)", "C:ab"}});
}

TEST_F(Eval, ExpressionEvaluatedAgainWhileItRuns) {
  // The left operand is read before AGAIN() runs the same expression again with another
  // LVL; the outer run must still see its own left operand.
  PreparedPtr p = prepare("lvl $ again()");
  ASSERT_TRUE(p);
  set_var("lvl", Value::chr("a"));
  int depth = 0;
  register_function("AGAIN", [&](std::vector<Value>&) {
    // The guard makes the inner run's AGAIN return "zzz", so the inner run sees "b"$"zzz" and gets
    // false. The outer run is true only if its left operand "a" survived.
    if (depth++ > 0) return Value::chr("zzz");
    set_var("lvl", Value::chr("b"));
    EXPECT_FALSE(evaluate(*p).logic);
    return Value::chr("a-text");
  });
  Value v = evaluate(*p);
  EXPECT_TRUE(v.is_logic() && v.logic);
}

// The period ends the macro name, so '+' is applied after the expansion. len(&key) evaluates
// 'x'+y, giving "xz" and length 2.
TEST_F(Eval, MacroEvaluatesTheTextOfAVariable) {
  set_var("key", Value::chr("'x'+y"));
  set_var("y", Value::chr("z"));
  check({{"&key.+'!'", "C:xz!"}, {"len(&key)", "N:2"}});
}

}  // namespace
}  // namespace rt::testing
