/*
 * Registers the expression functions that report on work areas and files by name. Each is a lambda
 * that reads the current area at the moment of the call, so the answer follows whatever area is
 * selected then. The flag functions share one helper that gives false for an area without a table.
 */
#include "runtime/tables/table_functions.h"

#include "runtime/expr/expr.h"
#include "runtime/files/file_ops.h"
#include "runtime/tables/workarea.h"

namespace rt {

namespace {

// Calls the given flag getter through a member pointer only when the area holds a table, so an
// empty area answers false without its stale flags being read.
Value flag(bool (WorkArea::*get)() const) {
  const WorkArea& a = current_area();
  return Value::boolean(a.used() && (a.*get)());
}

// Argument i as an int when it is present and numeric, with the fraction cut off by the conversion
// (2.7 gives 2); a missing or character argument gives the fallback.
int int_arg(const std::vector<Value>& args, size_t i, int fallback) {
  return (i < args.size() && args[i].is_num()) ? int(args[i].num) : fallback;
}

}  // namespace

void register_table_functions() {
  register_function("EOF", [](std::vector<Value>&) { return flag(&WorkArea::eof); });
  register_function("BOF", [](std::vector<Value>&) { return flag(&WorkArea::bof); });
  register_function("FOUND", [](std::vector<Value>&) { return flag(&WorkArea::found); });
  register_function("DELETED", [](std::vector<Value>&) { return flag(&WorkArea::deleted); });
  register_function("USED", [](std::vector<Value>&) { return Value::boolean(current_area().used()); });
  register_function("RECNO", [](std::vector<Value>&) {
    const WorkArea& a = current_area();
    return Value::number(a.used() ? double(a.recno()) : 0.0);
  });
  // One function object shared by RECCOUNT and LASTREC; an area without a table counts 0 records.
  const Function count = [](std::vector<Value>&) { return Value::number(double(current_area().record_count())); };
  register_function("RECCOUNT", count);
  register_function("LASTREC", count);
  register_function("FCOUNT", [](std::vector<Value>&) { return Value::number(current_area().field_count()); });
  register_function("FIELDNAME", [](std::vector<Value>& args) {
    const WorkArea& a = current_area();
    const int n = int_arg(args, 0, 0);
    return Value::chr(n >= 1 && n <= a.field_count() ? a.field(n - 1).name : "");
  });
  register_function("ALIAS", [](std::vector<Value>& args) {
    // With no numeric argument, the current area's number; numbers outside 1..kMaxAreas answer ""
    // before area() is asked, since area() would map them to area 1 and 251 or 252 would name a
    // copy area.
    const int n = int_arg(args, 0, current_area_number());
    if (n < 1 || n > kMaxAreas) return Value::chr("");
    return Value::chr(area(n).alias());
  });
  register_function("SELECT", [](std::vector<Value>& args) {
    if (!args.empty() && args[0].is_char()) {
      const WorkArea* a = find_area(args[0].str);
      // An alias that no used area holds gives 0, but a single letter A..J gives its area number
      // whether that area is used or not.
      return Value::number(a ? a->number() : 0);
    }
    return Value::number(current_area_number());
  });
  register_function("FILE", [](std::vector<Value>& args) {
    return Value::boolean(!args.empty() && args[0].is_char() && file_exists(args[0].str));
  });
  const Function locked = [](std::vector<Value>&) { return Value::boolean(true); };
  register_function("LOCK", locked);
  register_function("RLOCK", locked);
  register_function("FLOCK", locked);
}

}  // namespace rt
