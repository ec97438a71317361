// Fuzz target: any bytes as an expression text (index files carry their key expression, and
// filters and macros come from variables). The text is parsed; when it parses it is evaluated
// twice against a record of the catalogue's fields (the second time on the reused buffers,
// after the table layout changed), and the text also goes through "&name" substitution.
// Failures go to error procedures that give up; none may crash, hang or leave the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors/errors.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/prepared.h"
#include "runtime/expr/variables.h"

namespace {

using rt::Value;

// One record of a catalogue table.
class Record : public rt::FieldSource {
 public:
  Record() {
    fields_ = {{"NAME", Value::chr("Baskerton Bold Italic         ")},
               {"VENDOR", Value::chr("Letterworks         ")},
               {"TYPE", Value::chr("Serif             ")},
               {"CATNAME", Value::chr("BASKT007")},
               {"LIBRARY", Value::boolean(true)},
               {"DISKNUM", Value::number(7, 3, 0)},
               {"PRICE", Value::number(24.95, 7, 2)},
               {"RELDATE", Value::day(rt::julian(1993, 6, 14))},
               {"ADDDATE", Value::day(0)},
               {"DESCRIPTIO", Value::chr(std::string("A book face.\r\nWith \x1A and ") + '\0' +
                                         " inside." + std::string(300, 'd'))}};
  }
  void relayout() { ++token_; }

  uint64_t layout_token() const override { return token_; }
  int field_index(std::string_view name) const override {
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].first == name) return int(i);
    return -1;
  }
  void field_value(int index, Value& out) const override { out = fields_[size_t(index)].second; }
  bool alias_field(std::string_view alias, std::string_view name, Value& out) const override {
    if (alias != "TRUETYPE" && alias != "A") return false;
    const int i = field_index(name);
    if (i < 0) return false;
    field_value(i, out);
    return true;
  }

 private:
  std::vector<std::pair<std::string, Value>> fields_;
  uint64_t token_ = 1;
};

Record g_record;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  rt::reset_errors();
  rt::reset_variables();
  rt::set_exact(size % 2);
  rt::set_field_source(&g_record);
  for (rt::ErrorClass c : {rt::ErrorClass::kExpr, rt::ErrorClass::kUndef, rt::ErrorClass::kMisc,
                           rt::ErrorClass::kOpen, rt::ErrorClass::kDb, rt::ErrorClass::kPrint})
    rt::set_error_procedure(c, [](const rt::ErrorCall&) { return Value::boolean(false); });
  // Variables the program's filters and macros use.
  rt::set_var("TEXT", Value::chr("SERIF"));
  rt::set_var("KEY", Value::chr("uppe(type)"));
  rt::set_var("SELF", Value::chr("&self"));
  rt::set_var("COUNT", Value::number(3));
  rt::set_var("TODAY", Value::day(rt::julian(1994, 3, 17)));
  rt::set_var("LIBONLY", Value::boolean(false));
  try {
    (void)rt::substitute(text);
    (void)rt::substitute_values_as_is(text);
    rt::Prepared p;
    if (rt::expr::parse(text, p)) {
      Value v;
      rt::evaluate_into(p, v);
      g_record.relayout();
      rt::evaluate_into(p, v);
    }
  } catch (const rt::ProgramEnd&) {
  }
  rt::set_field_source(nullptr);
  return 0;
}
