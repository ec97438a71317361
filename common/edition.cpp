/*
 * Keeps one process-wide Edition, made on first use, which tests may replace or reset, and the
 * edition procedures copy its fields into the public UPDATE, DATABASE and TITLE and open its table
 * as CATDB.
 */
#include "common/edition.h"

#include "runtime/expr/variables.h"
#include "runtime/tables/workarea.h"

namespace common {

namespace {

Edition& current() {
  static Edition e;
  return e;
}

}  // namespace

static_assert(sizeof("The TrueType Shareware Catalog") - 1 == 30, "the edition title has 30 characters");

const Edition& edition() { return current(); }
void set_edition(const Edition& e) { current() = e; }
void reset_edition() { current() = Edition{}; }

void UPDATE() {
  rt::Procedure proc("UPDATE");
  rt::set_var("UPDATE", rt::Value::boolean(edition().update));
}

void PRODNAME() {
  rt::Procedure proc("PRODNAME");
  rt::use(edition().table, "CATDB");
  rt::set_var("DATABASE", rt::Value::chr(edition().database));
  rt::set_var("TITLE", rt::Value::chr(edition().title));
}

bool multilib() {
  const rt::Value* v = rt::find_var("DATABASE");
  // A missing or non-character DATABASE counts as false.
  return v && v->is_char() && v->str == "MULTILIB";
}

}  // namespace common
