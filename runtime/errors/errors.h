// The error policy: every failure of a run-time service is handed to `raise`, which calls the
// program's error procedure for its class (EXPR_ERROR, UNDEF_ERROR, MISC_ERROR, OPEN_ERROR,
// DB_ERROR, PRINT_ERROR) and tells the failing operation how to go on. Ending the program
// unwinds to main by throwing ProgramEnd.
#pragma once

#include <string>
#include <vector>

#include "runtime/expr/value.h"

namespace rt {

// Thrown to end the program; main catches it, closes everything in order and exits.
struct ProgramEnd {
  int exit_code = 0;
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
// "index key", "macro"); they follow the description as " (in filter, macro)".
class ErrorContext {
 public:
  explicit ErrorContext(const char* word);
  ~ErrorContext();
  ErrorContext(const ErrorContext&) = delete;
  ErrorContext& operator=(const ErrorContext&) = delete;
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

// Clears the policy's state (tests).
void reset_errors();

}  // namespace rt
