// The error policy: every failure of a run-time service is handed to `raise`, which calls the
// program's error procedure for its class (EXPR_ERROR, UNDEF_ERROR, MISC_ERROR, OPEN_ERROR,
// DB_ERROR, PRINT_ERROR) and tells the failing operation how to go on. Ending the program
// unwinds to main by throwing ProgramEnd.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/expr/value.h"

namespace rt {

// Thrown to end the program; main catches it, closes everything in order and exits.
struct ProgramEnd {
  int exit_code = 0;
  int host_signal = 0;  // the host signal that asked for the end (SIGTERM, SIGHUP), 0 when none
};

enum class ErrorClass { kExpr, kUndef, kMisc, kOpen, kDb, kPrint };

struct Failure {
  ErrorClass cls = ErrorClass::kMisc;
  std::string description;      // "type mismatch", "open error", "zero divide" ...
  std::string model;            // "_1 + _2", "USE", "SET INDEX", "" ...
  std::vector<Value> operands;  // EXPR_ERROR's _1.._3; UNDEF_ERROR's name; OPEN_ERROR's file name
};

enum class Outcome {
  kRetry,    // try the operation again from the start
  kAbandon,  // drop the operation and go on with the next statement
  kValue,    // EXPR_ERROR: `value` replaces the failed operation's value
};

struct Resolution {
  Outcome outcome = Outcome::kAbandon;
  Value value;
};

// Dispatches a failure. Returns only when the program goes on; otherwise throws ProgramEnd.
Resolution raise(const Failure& failure);

// Shorthands for the common classes.
Resolution raise_expr(const std::string& description, const std::string& model = "",
                      std::vector<Value> operands = {});
Resolution raise_open(const std::string& file_name, const std::string& model, int dos_error);
Resolution raise_db(const std::string& description);
Resolution raise_misc(const std::string& description, const std::string& model = "");
Resolution raise_undef(const std::string& name, const std::string& description = "undefined identifier");

// Context words in force while an expression held as text is evaluated ("filter", "VALID",
// "index key", "macro"); they follow the description as " (in filter, macro)". Cheap enough
// to be set up for every record a filter is evaluated on: a word stays listed (with a count of
// 0) after its last context ends, so no context allocates once its word has been used.
class ErrorContext {
 public:
  explicit ErrorContext(const char* word);
  ~ErrorContext();
  ErrorContext(const ErrorContext&) = delete;
  ErrorContext& operator=(const ErrorContext&) = delete;

 private:
  int* count_;  // the word's count of contexts in force
  unsigned generation_;
};

// The system's own continue prompt on row 0. With may_go_on, Y/y/T/t returns; any other key,
// or any key when going on is not allowed, ends the program.
void continue_prompt(const std::string& message, bool may_go_on);

// Ends the program (closing everything in order happens in main). Counts nested ends.
[[noreturn]] void end_program(int exit_code = 0);
bool program_ending();

// Last file open: DOSERROR() and NETERR().
int dos_error();
void set_dos_error(int code);
bool net_error();
void set_net_error(bool on);

// Clears the policy's state (tests): no error procedure running, no context words, the
// program not ending, DOSERROR() 0, NETERR() false, the program's own error procedures in
// place, no closers registered. Also registers DOSERROR() and NETERR() with the expressions.
void reset_errors();
void register_error_functions();

// The arguments an error procedure receives (each also a private variable of the procedure
// while it runs): NAME, LINE, INFO, MODEL and the operands _1.._3.
struct ErrorCall {
  ErrorClass cls = ErrorClass::kMisc;
  std::string name;             // running procedure in capitals, "<startup>" when none
  int line = 0;
  std::string info;             // description with its context words
  std::string model;
  std::vector<Value> operands;
};
// An error procedure returns a value: EXPR_ERROR's replaces the failed operation's value; the
// others' are read as a truth value (a logical as it is, nil as false, anything else true).
using ErrorProcedure = std::function<Value(const ErrorCall&)>;
// Replaces the procedure of a class (an empty function: the program has none, and the
// continue prompt reports the failure); reset_errors() puts the program's own back.
void set_error_procedure(ErrorClass cls, ErrorProcedure procedure);
// The procedure's name: "EXPR_ERROR", "UNDEF_ERROR", "MISC_ERROR", "OPEN_ERROR", "DB_ERROR",
// "PRINT_ERROR".
const char* error_procedure_name(ErrorClass cls);
// True while an error procedure runs.
bool error_procedure_running();

// Work to do when the program ends, run by close_everything() in `order` (lower first), then
// in the order added: tables and their files close first, the alternate file (with its 1Ah)
// after them.
namespace closing_order {
constexpr int kBeforeTables = 5;  // work that needs the tables still open
constexpr int kTables = 10;
constexpr int kFiles = 15;
constexpr int kAlternateFile = 20;
}  // namespace closing_order
using Closer = std::function<void()>;
// Returns an id for remove_closer (never 0).
int add_closer(int order, Closer closer);
void remove_closer(int id);
// Runs every closer once (each is removed before it runs). A failure while closing ends the
// program again; the remaining closers still run, but after more than twenty nested ends
// closing stops at once and the exit code becomes 1. Returns the exit code to leave with.
int close_everything(int exit_code);

// The host asked the program to stop (SIGTERM, SIGHUP, the terminal went away): ends the
// program in order, like quitting, with exit code 128 + the signal's number and
// ProgramEnd::host_signal set, so that main can end by that signal after closing.
[[noreturn]] void host_hangup(int signal_number);

}  // namespace rt
