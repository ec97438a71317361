// The variable table and the procedure call stack.
//
// Variables are public (live for the whole run) or private (belong to the procedure that
// declared or created them, visible in every procedure it calls, released when it returns).
// Names count to 10 characters, without regard to case.
//
// Each procedure of the program announces itself with a `Procedure` object at its start; the
// run-time operations note the caller's source line, which the error messages show.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/expr/value.h"

namespace rt {

// Upper case, cut to 10 characters.
std::string var_key(std::string_view name);

class Procedure {
 public:
  explicit Procedure(const char* name);
  ~Procedure();
  Procedure(const Procedure&) = delete;
  Procedure& operator=(const Procedure&) = delete;
};

// Name of the running procedure in capitals ("<startup>" when none) and its current line.
std::string current_procedure();
int current_line();
int call_depth();
// Records the line of the statement being executed in the running procedure.
void note_line(const std::source_location& loc);
// The same, unless the caller is a file of the run-time layer itself (a run-time service that
// evaluates an expression on the program's behalf has noted the program's line already).
void note_caller_line(const std::source_location& loc);
// The procedure `level` calls up from the running one (0: the running one): its name and
// line; false when there are not that many.
bool procedure_at(int level, std::string& name, int& line);

// Declarations.
void declare_public(std::string_view name);   // a new public holds .F.
void declare_private(std::string_view name);  // hides an outer variable until the procedure returns
// A private of the running procedure holding `v` (a parameter, or PRIVATE with a first value).
void declare_private(std::string_view name, Value v);

// Lookup: the visible variable of that name, or nullptr.
Value* find_var(std::string_view name);
// The same for a name already in key form (var_key), for lookups repeated many times.
Value* find_var_key(const std::string& key);
// Assignment: to the visible variable; when none exists, creates a private of the running
// procedure (so it is visible to every procedure it calls).
void set_var(std::string_view name, Value v);
// Value of a variable; raises "undefined identifier" (through the error policy) when none.
Value get_var(std::string_view name, std::source_location loc = std::source_location::current());
void release_var(std::string_view name);

// Every visible variable, outer ones hidden by inner ones, in creation order (for SAVE).
struct VisibleVar {
  std::string name;
  Value* value;
  bool is_public;
};
std::vector<VisibleVar> visible_vars();

// Drops every variable and frame (tests, and the end of the program).
void reset_variables();

}  // namespace rt
