/*
 * Reads public variables by name with a type check: a missing variable or one of another type
 * yields "", 0 or false instead of an error, and colour_of hands the text to the colour switch.
 */
#include "common/program_vars.h"

#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"

namespace common {

std::string text_var(const char* name) {
  const rt::Value* v = rt::find_var(name);
  return v && v->is_char() ? v->str : std::string();
}

double number_var(const char* name) {
  const rt::Value* v = rt::find_var(name);
  return v && v->is_num() ? v->num : 0;
}

bool logic_var(const char* name) {
  const rt::Value* v = rt::find_var(name);
  return v && v->is_logic() && v->logic;
}

void colour_of(const char* name) { rt::set_colour(text_var(name)); }

}  // namespace common
