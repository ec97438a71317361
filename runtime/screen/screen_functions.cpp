// The screen and keyboard functions that expressions held as text can call.
#include "runtime/errors/errors.h"
#include "runtime/expr/expr.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen.h"

namespace rt {

// reset_screen calls this after replacing the state, so the functions are registered again after
// every reset. ISCOLOR and ISCOLOUR are the same function under two spellings.
void register_screen_functions() {
  register_function("ROW", [](std::vector<Value>&) { return Value::number(row()); });
  register_function("COL", [](std::vector<Value>&) { return Value::number(col()); });
  register_function("LASTKEY", [](std::vector<Value>&) { return Value::number(last_key()); });
  register_function("ISCOLOR", [](std::vector<Value>&) { return Value::boolean(is_colour()); });
  register_function("ISCOLOUR", [](std::vector<Value>&) { return Value::boolean(is_colour()); });
  register_function("INKEY", [](std::vector<Value>& args) {
    // With no argument take_key gets -1. A numeric argument is passed on with negatives raised to
    // 0, so -5 becomes 0 and 2.5 stays 2.5.
    if (args.empty()) return Value::number(take_key(-1));
    if (!args[0].is_num()) {
      // A non-number raises "type mismatch". When the error handling supplies a value, that value
      // is the result; otherwise INKEY gives 0.
      Resolution r = raise_expr("type mismatch", "INKEY(_1)", {args[0]});
      return r.outcome == Outcome::kValue ? r.value : Value::number(0);
    }
    return Value::number(take_key(args[0].num < 0 ? 0 : args[0].num));
  });
}

}  // namespace rt
