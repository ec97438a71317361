// The error policy: row-0 messages of the error procedures, the retry question, the continue
// prompt, context words, dispatch of results, nested ends and closers.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/terminal/host_signals.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen.h"
#include "tests/support/headless_program.h"

namespace {

using rt::ErrorClass;
using rt::Outcome;
using rt::Value;
using test_support::Ending;
using test_support::HeadlessProgram;

// Pads or cuts a text to the 80 columns of a screen row, so that an expected row compares whole,
// with its trailing blanks.
std::string padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

// Runs `failure` inside the procedure PRODNAME at a known line; `line` receives that line.
test_support::RunResult fail_in_prodname(HeadlessProgram& pc, const std::function<void()>& failure, int& line,
                                         rt::Resolution* resolution = nullptr) {
  // The procedure is opened before note_line, so the line it records belongs to PRODNAME. `line`
  // is taken from the same source_location, so the expected "line N" matches whatever line this
  // code sits on.
  return pc.run([&] {
    rt::Procedure p("prodname");
    const std::source_location here = std::source_location::current();
    rt::note_line(here);
    line = int(here.line());
    failure();
    if (resolution) *resolution = rt::Resolution{};
  });
}

// Row 0 is first filled with '#' so that a message shorter than 80 columns has to blank the rest
// of the row to match `padded`. The attribute is checked in both the first and the last column, so
// the colour covers the full width and not just the text.
TEST(ErrorProcedures, ShowTheirMessageOnRowZeroInTheStandardColourAndEndTheProgram) {
  struct Case {
    std::function<void()> failure;
    std::string ending;  // after "Proc PRODNAME line N"
  };
  const Case cases[] = {
      {[] { rt::raise_expr("zero divide", "_1 / _2", {Value::number(1), Value::number(0)}); }, ", zero divide"},
      {[] { rt::raise_expr("type mismatch", "_1 + _2", {Value::chr("a"), Value::number(1)}); }, ", type mismatch"},
      {[] { rt::raise_undef("M->DEFZIP"); }, ", undefined identifier M->DEFZIP"},
      {[] { rt::raise_undef("FOO", "missing EXTERNAL"); }, ", missing EXTERNAL FOO"},
      {[] { rt::raise_misc("RUN error"); }, ", RUN error"},
      {[] { rt::raise_db("database required"); }, ", database required"},
      {[] { rt::raise_db("zero length index key"); }, ", zero length index key"},
  };
  for (const auto& c : cases) {
    HeadlessProgram pc;
    rt::set_colour("w/b");
    rt::say(0, 0, std::string(80, '#'));
    int line = 0;
    auto result = fail_in_prodname(pc, c.failure, line);
    EXPECT_EQ(result.ending, Ending::kProgramEnd) << c.ending;
    EXPECT_EQ(result.exit_code, 1) << c.ending;
    EXPECT_EQ(pc.row_text(0), padded("Proc PRODNAME line " + std::to_string(line) + c.ending));
    EXPECT_EQ(pc.attr(0, 0), 0x17);
    EXPECT_EQ(pc.attr(0, 79), 0x17);
  }
}

// No key is queued, so the question waits for an answer it never gets and the run ends with the
// input exhausted. The row then still holds the message, with "Retry? (Y/N)" placed over columns
// 65 to 76.
TEST(ErrorProcedures, OpenAndPrinterFailuresAskTheRetryQuestion) {
  struct Case {
    std::function<void()> failure;
    std::string ending;
  };
  const Case cases[] = {
      {[] { rt::raise_open("TRUETYPE.DBF", "USE", 2); }, ", open error TRUETYPE.DBF (2)"},
      {[] { rt::raise_open("NAME.NTX", "SET INDEX", 5); }, ", open error NAME.NTX (5)"},
      {[] { rt::raise({ErrorClass::kPrint, "printer error", "", {}}); }, ", printer not ready"},
  };
  for (const auto& c : cases) {
    HeadlessProgram pc;
    int line = 0;
    auto result = fail_in_prodname(pc, c.failure, line);
    EXPECT_EQ(result.ending, Ending::kInputExhausted);
    std::string expected = padded("Proc PRODNAME line " + std::to_string(line) + c.ending);
    expected.replace(65, 12, "Retry? (Y/N)");
    EXPECT_EQ(pc.row_text(0), expected);
  }
}

// Each name here is longer than the space before the question; the second is 11 + 60 + 13 = 84
// characters. The row keeps "open error ..." followed by the path's tail, the code and any cause.
// That text ends by column 63, so column 64 stays blank before the question.
TEST(ErrorProcedures, ALongPathIsCutAtItsFrontSoThatTheFileAndTheCodeStayInView) {
  struct Case {
    std::string name;
    int code;
    std::string cause;
  } const cases[] = {
      {"C:\\" + std::string(40, 'D') + "\\" + std::string(8, 'F') + ".DBF", 3, ""},
      {"C:\\COLLECT\\" + std::string(60, 'X') + "\\TRUETYPE.DBF", 19, ""},
      {"C:\\SHARED\\FONTS\\" + std::string(30, 'Y') + "\\TRUETYPE.DBF", 32, " in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessProgram pc;
    int line = 0;
    fail_in_prodname(pc, [&] { rt::raise_open(c.name, "USE", c.code); }, line);
    const std::string row = pc.row_text(0);
    const std::string tail = " (" + std::to_string(c.code) + ")" + c.cause;
    const size_t at = row.find(tail);
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_LE(at + tail.size(), 64u) << row;  // left of the question, with a blank before it
    EXPECT_EQ(row.substr(65, 12), "Retry? (Y/N)");
    const std::string head = "Proc PRODNAME line " + std::to_string(line) + ", open error ...";
    EXPECT_EQ(row.substr(0, head.size()), head) << row;
    // The path's end, with the file's own name, comes whole before the code.
    const std::string shown = row.substr(head.size(), at - head.size());
    // `shown` is the part between the "..." and the code. It has to be an exact suffix of the full
    // name and at least as long as "\TRUETYPE.DBF", so the file's own name is never cut.
    EXPECT_EQ(c.name.substr(c.name.size() - shown.size()), shown);
    EXPECT_GE(shown.size(), std::string("\\TRUETYPE.DBF").size());
    // Row 1 stays blank, so a long message is cut to fit and never wraps onto the next row.
    EXPECT_EQ(pc.row_text(1), std::string(80, ' '));
  }
}

// Keys are either pressed (they arrive while the question waits) or typed ahead (already queued
// when it appears). In both cases the first Y or N answers it. With 99 failing opens, the answers
// Y, Y, N give two retries and then end the program.
TEST(RetryQuestion, YRetriesNEndsAndOtherKeysAreIgnored) {
  struct Case {
    std::vector<const char*> keys;
    bool typed_ahead;
    int failed_opens;  // opens that fail before one succeeds
    Ending ending;
    int retries;
  };
  const Case cases[] = {
      {{"Y"}, false, 1, Ending::kReturned, 1},
      {{"y"}, false, 1, Ending::kReturned, 1},
      {{"n"}, false, 1, Ending::kProgramEnd, 0},
      {{"N"}, false, 1, Ending::kProgramEnd, 0},
      {{"Enter", "Esc", "x", "t", "y"}, false, 1, Ending::kReturned, 1},
      {{"Enter", "Esc"}, false, 1, Ending::kInputExhausted, 0},
      {{"Y", "Y", "N"}, false, 99, Ending::kProgramEnd, 2},  // the file stays missing
      {{"y"}, true, 1, Ending::kReturned, 1},               // a key typed before the question answers it
  };
  for (const auto& c : cases) {
    HeadlessProgram pc;
    for (const char* key : c.keys) {
      if (c.typed_ahead)
        pc.type_ahead_key(key);
      else
        pc.press(key);
    }
    int retries = 0;
    auto result = pc.run([&] {
      rt::Procedure p("OPENER");
      // Each failed open raises the error and loops again only on kRetry. Once `failed_opens`
      // attempts have failed, the next open counts as a success and the procedure returns.
      for (int attempt = 0;; ++attempt) {
        if (attempt >= c.failed_opens) return;  // the open succeeds now
        if (rt::raise_open("CAT.DBF", "USE", 2).outcome != Outcome::kRetry) return;
        ++retries;
      }
    });
    EXPECT_EQ(result.ending, c.ending) << c.keys.size() << " keys, first " << c.keys[0];
    EXPECT_EQ(retries, c.retries) << c.keys.size() << " keys, first " << c.keys[0];
    if (c.ending == Ending::kReturned) {
      EXPECT_EQ(pc.row_text(0), padded(""));  // blank after Y
    }
  }
}

TEST(OpenError, ATableRefusedForLackOfAccessIsLeftClosedWithoutAWord) {
  struct Case {
    bool net_error;
    const char* model;
    bool shown;
  };
  const Case cases[] = {{true, "USE", false}, {true, "SET INDEX", true}, {false, "USE", true}};
  for (const auto& c : cases) {
    HeadlessProgram pc;
    rt::set_net_error(c.net_error);
    rt::Resolution resolution;
    auto result = pc.run([&] { resolution = rt::raise_open("TRUETYPE.DBF", c.model, 5); });
    EXPECT_EQ(result.ending, c.shown ? Ending::kInputExhausted : Ending::kReturned) << c.model;
    EXPECT_EQ(pc.row_text(0).starts_with("Proc <startup> line 0, open error TRUETYPE.DBF (5)"), c.shown);
    if (!c.shown) {
      EXPECT_EQ(resolution.outcome, Outcome::kAbandon);
    }
  }
}

// y, Y, t and T go on only when the prompt allows it. Enter or n ends the program, and so does y
// when going on is not allowed. The cursor is parked at (7,9) beforehand and must come back there
// after a return.
TEST(ContinuePrompt, ShowsWhereTheProgramIsAndGoesOnOnlyWhenAllowed) {
  struct Case {
    bool may_go_on;
    const char* key;
    Ending ending;
  };
  const Case cases[] = {
      {true, "y", Ending::kReturned},  {true, "Y", Ending::kReturned},   {true, "t", Ending::kReturned},
      {true, "T", Ending::kReturned},  {true, "Enter", Ending::kProgramEnd}, {true, "n", Ending::kProgramEnd},
      {false, "y", Ending::kProgramEnd},
  };
  for (const auto& c : cases) {
    HeadlessProgram pc;
    rt::say(0, 0, std::string(80, '#'));
    rt::say(7, 9, "");
    pc.press(c.key);
    auto result = pc.run([&] {
      rt::Procedure p("FCOPY");
      rt::continue_prompt("disk full", c.may_go_on);
    });
    EXPECT_EQ(result.ending, c.ending) << c.key;
    EXPECT_EQ(pc.row_text(0), padded(""));  // erased again after the key
    if (c.ending == Ending::kReturned) {
      EXPECT_EQ(rt::row(), 7);
      EXPECT_EQ(rt::col(), 9);
    }
  }
}

// The typed-ahead "y" is thrown away, so the prompt is still waiting when the input runs out. Its
// row uses lower-case "proc" and puts "  Continue? " at columns 61 to 72.
TEST(ContinuePrompt, DiscardsPendingKeysAndShowsItsTextWhileWaiting) {
  HeadlessProgram pc;
  pc.type_ahead("y");  // typed before the prompt: thrown away
  int line = 0;
  auto result = pc.run([&] {
    rt::Procedure p("LIB2DISK");
    const std::source_location here = std::source_location::current();
    rt::note_line(here);
    line = int(here.line());
    rt::continue_prompt("disk full", true);
  });
  EXPECT_EQ(result.ending, Ending::kInputExhausted);
  std::string expected = padded("proc LIB2DISK line " + std::to_string(line) + ", disk full");
  expected.replace(61, 12, "  Continue? ");
  EXPECT_EQ(pc.row_text(0), expected);
  // Line 0 is left out, and "<startup>" names the time before the main procedure.
  HeadlessProgram startup;
  auto ended = startup.run([] { rt::continue_prompt("out of memory", false); });
  EXPECT_EQ(ended.ending, Ending::kInputExhausted);
  // Only the first 30 columns are compared, which covers the startup name and the text without the
  // prompt's tail.
  EXPECT_EQ(startup.row_text(0).substr(0, 30), padded("proc <startup>, out of memory").substr(0, 30));
}

// The MISC error procedure itself raises a database error. That second failure is reported as
// "multiple errors" under the procedure name MISC_ERROR, and either answer ends the program.
// Afterwards no error procedure is left marked as running.
TEST(Dispatch, AFailureWhileAnErrorProcedureRunsIsMultipleErrors) {
  auto failing_procedure = [](const rt::ErrorCall&) {
    rt::raise_db("database required");
    return Value::boolean(true);
  };
  for (const char* key : {"y", "n"}) {  // the program ends whatever the answer
    HeadlessProgram pc;
    rt::set_error_procedure(ErrorClass::kMisc, failing_procedure);
    pc.press(key);
    auto result = pc.run([] {
      rt::Procedure p("CATSHELL");
      rt::raise_misc("RUN error");
    });
    EXPECT_EQ(result.ending, Ending::kProgramEnd) << key;
    EXPECT_FALSE(rt::error_procedure_running());
  }
  HeadlessProgram pc;
  rt::set_error_procedure(ErrorClass::kMisc, failing_procedure);
  auto result = pc.run([] {
    rt::Procedure p("CATSHELL");
    rt::raise_misc("RUN error");
  });
  EXPECT_EQ(result.ending, Ending::kInputExhausted);
  std::string expected = padded("proc MISC_ERROR, multiple errors");
  expected.replace(61, 12, "  Continue? ");
  EXPECT_EQ(pc.row_text(0), expected);
}

// Which result retries and which abandons depends on the class. For kUndef, true or any
// non-logical value (even 0) retries, while false or nil ends the program. For kOpen, nil abandons
// but the program goes on. For kPrint, an empty string retries. For kMisc and kDb, the program
// ends even when the procedure returns true.
TEST(Dispatch, TheResultOfEachProcedureDecidesHowTheProgramGoesOn) {
  struct Case {
    ErrorClass cls;
    Value result;
    Ending ending;
    Outcome outcome;
  };
  const Case cases[] = {
      {ErrorClass::kExpr, Value::number(7), Ending::kReturned, Outcome::kValue},
      {ErrorClass::kUndef, Value::boolean(true), Ending::kReturned, Outcome::kRetry},
      {ErrorClass::kUndef, Value::boolean(false), Ending::kProgramEnd, Outcome::kAbandon},
      {ErrorClass::kUndef, Value(), Ending::kProgramEnd, Outcome::kAbandon},  // no value counts as false
      {ErrorClass::kUndef, Value::number(0), Ending::kReturned, Outcome::kRetry},  // any other value is true
      {ErrorClass::kOpen, Value::boolean(true), Ending::kReturned, Outcome::kRetry},
      {ErrorClass::kOpen, Value(), Ending::kReturned, Outcome::kAbandon},
      {ErrorClass::kPrint, Value::chr(""), Ending::kReturned, Outcome::kRetry},
      {ErrorClass::kPrint, Value::boolean(false), Ending::kReturned, Outcome::kAbandon},
      {ErrorClass::kMisc, Value::boolean(true), Ending::kProgramEnd, Outcome::kAbandon},
      {ErrorClass::kDb, Value::boolean(true), Ending::kProgramEnd, Outcome::kAbandon},
  };
  for (const auto& c : cases) {
    HeadlessProgram pc;
    rt::ErrorCall seen;
    rt::set_error_procedure(c.cls, [&](const rt::ErrorCall& call) {
      seen = call;
      return c.result;
    });
    rt::Resolution resolution;
    auto result = pc.run([&] {
      rt::Procedure p("VIEW");
      resolution = rt::raise({c.cls, "some failure", "_1", {Value::chr("X")}});
    });
    const std::string what = rt::error_procedure_name(c.cls);
    EXPECT_EQ(result.ending, c.ending) << what;
    EXPECT_EQ(seen.name, "VIEW") << what;
    EXPECT_EQ(seen.info, "some failure") << what;
    // The outcome is checked only for runs that returned, since an ended program leaves
    // `resolution` unset.
    if (c.ending != Ending::kReturned) continue;
    EXPECT_EQ(resolution.outcome, c.outcome) << what;
    if (c.outcome == Outcome::kValue) {
      EXPECT_EQ(resolution.value.num, 7);
    }
  }
}

// The procedure reads its parameters by name. LINE is shown 10 wide and is 0, because no line was
// noted here. _1 and _2 keep their width of 3, and _3 is nil because only two values were passed.
// While it runs, the current procedure is EXPR_ERROR.
TEST(Dispatch, ErrorProceduresGetTheirParametersAsPrivateVariables) {
  HeadlessProgram pc;
  std::vector<std::string> seen;
  rt::set_error_procedure(ErrorClass::kExpr, [&](const rt::ErrorCall&) {
    for (const char* name : {"NAME", "LINE", "INFO", "MODEL", "_1", "_2", "_3"}) {
      const Value* v = rt::find_var(name);
      seen.push_back(v == nullptr ? "?" : v->is_nil() ? "nil" : rt::display(*v));
    }
    seen.push_back(rt::current_procedure());
    return Value::number(0);
  });
  pc.run([] {
    rt::Procedure p("STRIP");
    rt::raise_expr("zero divide", "_1 / _2", {Value::number(4, 3), Value::number(0, 3)});
  });
  const std::vector<std::string> expected = {"STRIP", std::string(9, ' ') + "0", "zero divide", "_1 / _2",
                                             "  4", "  0", "nil", "EXPR_ERROR"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(rt::find_var("MODEL"), nullptr);  // released when the procedure returned
}

// Without a DB procedure the continue prompt reports the failure and does not allow going on, so
// even a "y" ends the program. With no key queued, the prompt is left waiting and shows
// "<startup>" with no line.
TEST(Dispatch, WithoutAProcedureTheContinuePromptReportsTheFailure) {
  HeadlessProgram pc;
  rt::set_error_procedure(ErrorClass::kDb, nullptr);
  pc.press("y");
  auto result = pc.run([] {
    rt::Procedure p("MERGE");
    rt::raise_db("index file corrupted");
  });
  EXPECT_EQ(result.ending, Ending::kProgramEnd);
  HeadlessProgram waiting;
  rt::set_error_procedure(ErrorClass::kDb, nullptr);
  waiting.run([] { rt::raise_db("index file corrupted"); });
  EXPECT_TRUE(waiting.row_text(0).starts_with("proc <startup>, index file corrupted"));
}

// Context words appear innermost first, the reverse of the order they were put in force, and a
// repeated word appears once. Handling the first error clears them all, so the second raise
// carries the bare description.
TEST(ContextWords, FollowTheDescriptionInTheirOwnOrder) {
  struct Case {
    std::vector<const char*> contexts;  // outermost first
    std::string info;
  };
  const Case cases[] = {
      {{}, "type mismatch"},
      {{"filter"}, "type mismatch (in filter)"},
      {{"VALID"}, "type mismatch (in VALID)"},
      {{"index key", "macro"}, "type mismatch (in index key, macro)"},
      {{"macro", "filter"}, "type mismatch (in filter, macro)"},
      {{"macro", "index key", "VALID", "filter"}, "type mismatch (in filter, VALID, index key, macro)"},
      {{"filter", "filter"}, "type mismatch (in filter)"},
  };
  for (const auto& c : cases) {
    HeadlessProgram pc;
    std::vector<std::string> infos;
    rt::set_error_procedure(ErrorClass::kExpr, [&](const rt::ErrorCall& call) {
      infos.push_back(call.info);
      return Value::boolean(false);
    });
    pc.run([&] {
      std::vector<std::unique_ptr<rt::ErrorContext>> in_force;
      for (const char* word : c.contexts) in_force.push_back(std::make_unique<rt::ErrorContext>(word));
      rt::raise_expr("type mismatch");
      rt::raise_expr("type mismatch");  // the words were cleared when the first was handled
    });
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0], c.info);
    EXPECT_EQ(infos[1], "type mismatch");
  }
}

// The filter context is destroyed at the end of its block, so only "index key" is still in force
// when the raise happens. INFO holds the description without the identifier's name.
TEST(ContextWords, AreTakenAwayWhenTheirEvaluationEnds) {
  HeadlessProgram pc;
  std::string info;
  rt::set_error_procedure(ErrorClass::kUndef, [&](const rt::ErrorCall& call) {
    info = call.info;
    return Value::boolean(false);
  });
  pc.run([] {
    { rt::ErrorContext filter("filter"); }
    rt::ErrorContext key("index key");
    rt::raise_undef("FOO");
  });
  EXPECT_EQ(info, "undefined identifier (in index key)");
}

// Each failing closer raises during the end, which starts a nested end. Up to 20 failing closers
// still exit with code 0 and run every closer. At 21 the exit code becomes 1, and with 30 failing
// closers only 21 run before the ending stops.
TEST(ProgramEnd, AFailureWhileEndingEndsAgainAndTooManyNestedEndsGiveExitCode1) {
  struct Case {
    int failing_closers;
    int exit_code;
    int closers_run;
  };
  const Case cases[] = {{0, 0, 3}, {3, 0, 3}, {19, 0, 19}, {20, 0, 20}, {21, 1, 21}, {30, 1, 21}};
  for (const auto& c : cases) {
    HeadlessProgram pc;
    int run = 0;
    const int count = std::max(3, c.failing_closers);
    for (int i = 0; i < count; ++i)
      rt::add_closer(rt::closing_order::kTables, [&, i] {
        ++run;
        if (i < c.failing_closers) rt::raise_db("field numeric overflow");
      });
    auto result = pc.run([] { rt::end_program(0); });
    EXPECT_EQ(result.ending, Ending::kProgramEnd);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.failing_closers;
    EXPECT_EQ(run, c.closers_run) << c.failing_closers;
  }
}

// Closers run grouped by their closing_order (tables, then files, then the alternate file),
// whatever order they were added in. A removed closer never runs, and a second close_everything
// runs nothing because each closer runs once. Both calls return the exit code they were given.
TEST(ProgramEnd, ClosersRunInTheirOrderOnce) {
  HeadlessProgram pc;
  std::string order;
  rt::add_closer(rt::closing_order::kAlternateFile, [&] { order += "alternate "; });
  const int dropped = rt::add_closer(rt::closing_order::kTables, [&] { order += "dropped "; });
  rt::add_closer(rt::closing_order::kTables, [&] { order += "tables "; });
  rt::add_closer(rt::closing_order::kFiles, [&] { order += "files "; });
  rt::remove_closer(dropped);
  EXPECT_EQ(rt::close_everything(4), 4);
  EXPECT_EQ(order, "tables files alternate ");
  EXPECT_EQ(rt::close_everything(0), 0);
  EXPECT_EQ(order, "tables files alternate ");
}

// The host's SIGTERM request is acted on at the next break check, which throws ProgramEnd with
// exit code 128 + 15 = 143. The request is cleared before the asserts so that a failing assert
// cannot leave it pending.
TEST(ProgramEnd, TheHostAskingToStopEndsInOrderAtTheNextBreakCheck) {
  HeadlessProgram pc;
  bool closed = false;
  rt::add_closer(rt::closing_order::kTables, [&] { closed = true; });
  pc::request_host_end(SIGTERM);
  rt::ProgramEnd seen;
  bool ended = false;
  try {
    rt::check_break();
  } catch (const rt::ProgramEnd& end) {
    seen = end;
    ended = true;
  }
  pc::clear_host_end();
  ASSERT_TRUE(ended);
  EXPECT_EQ(seen.host_signal, SIGTERM);
  EXPECT_EQ(seen.exit_code, 128 + SIGTERM);
  EXPECT_EQ(rt::close_everything(seen.exit_code), 128 + SIGTERM);
  EXPECT_TRUE(closed);
}

// DOSERROR() gives the code of the last failed open (4 here) until set_dos_error changes it.
// NETERR() reflects set_net_error.
TEST(LastFileOpen, DosErrorAndNetErrAreFunctionsOfExpressions) {
  HeadlessProgram pc;
  rt::set_error_procedure(ErrorClass::kOpen, [](const rt::ErrorCall&) { return Value::boolean(false); });
  pc.run([] { rt::raise_open("X.DBF", "USE", 4); });
  rt::set_net_error(true);
  EXPECT_EQ(rt::eval_text("DOSERROR()").num, 4);
  EXPECT_TRUE(rt::eval_text("NETERR()").logic);
  rt::set_dos_error(0);
  EXPECT_EQ(rt::eval_text("DOSERROR()").num, 0);
}

}  // namespace
