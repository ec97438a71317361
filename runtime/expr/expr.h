// Expressions held as text: prepare once, evaluate many times; and the substitution of
// "&name." references in texts. Failures go to the error policy (runtime/errors/errors.h).
#pragma once

#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/expr/value.h"

namespace rt {

class Prepared;  // the parsed form; internal
using PreparedPtr = std::shared_ptr<const Prepared>;

// Parses an expression text. A text that does not parse (also an empty or blank one) raises
// "expression error"; when the error policy lets the program go on, the result is null.
PreparedPtr prepare(const std::string& text, std::source_location loc = std::source_location::current());
// The source text a prepared expression was made from.
const std::string& source_text(const Prepared& p);
// Evaluates against the current work area's record and the variables visible now.
Value evaluate(const Prepared& p, std::source_location loc = std::source_location::current());
// Evaluates into `out`, reusing its text buffer (for callers that evaluate very often, such
// as index keys); notes no line.
void evaluate_into(const Prepared& p, Value& out);
// Prepares and evaluates in one step (for one-off texts).
Value eval_text(const std::string& text, std::source_location loc = std::source_location::current());

// The exact-comparison setting for "=" and the ordering operators on texts: off (the
// default) compares over the length of the right text; on ignores trailing blanks and
// wants the rest to agree completely.
void set_exact(bool on);
bool exact();

// Replaces every "&name" reference (with one optional "." after the name) by the value of a
// character variable of that name; other "&" stay as they are.
std::string substitute(const std::string& text);
// The same, but an inserted value is taken as it is and not scanned for references: for
// texts whose variables may hold outside data (names read from the catalogue), so that an
// "&" inside such a name cannot pull other variables into a command line or a path.
std::string substitute_values_as_is(const std::string& text);

// Where names that are not variables are looked up first: the fields of the current work area.
// The table layer installs one; a prepared expression caches field indexes per layout_token.
class FieldSource {
 public:
  virtual ~FieldSource() = default;
  // Changes whenever another table (or none) is current; 0 means no table.
  virtual uint64_t layout_token() const = 0;
  // Index of the field named `upper_name` (upper case, at most 10 characters), -1 when none.
  virtual int field_index(std::string_view upper_name) const = 0;
  // The current record's value of that field (memo fields as character values).
  virtual void field_value(int index, Value& out) const = 0;
  // A field reached through "alias->name"; false when the alias or the field does not exist.
  virtual bool alias_field(std::string_view upper_alias, std::string_view upper_name, Value& out) const = 0;
};
void set_field_source(FieldSource* source);
FieldSource* field_source();

// Functions of the program, of the platform or of the other run-time layers that an
// expression can call by name (MEMOLINE, EOF, RECNO, ROW, INKEY ...). Registering a name
// that is also a built-in supplies the built-in's operation (for the ones whose state lives
// in the table or screen layer). Argument counts of built-ins are checked before the call.
using Function = std::function<Value(std::vector<Value>& args)>;
void register_function(const std::string& name, Function fn);

}  // namespace rt
