// Fuzz target for the table and memo file reader: the input is split into a .DBF and a .DBT
// (the first two bytes give the length of the .DBF part), both are opened as a table, every
// field of every record is read going forward and back, the records are copied to a text file,
// and a record is appended and changed.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/tables/dbf_format.h"
#include "runtime/tables/record_copy.h"
#include "runtime/tables/workarea.h"
#include "tests/support/small_pc.h"

namespace {

std::filesystem::path g_root;

void boot_once() {
  if (!g_root.empty()) return;
  static test_support::SmallPc small_pc("fuzz_dbf_");  // removed at exit
  small_pc.boot();
  g_root = small_pc.folder();
}

void write(const char* name, const uint8_t* data, size_t size) {
  std::ofstream(g_root / name, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void exercise() {
  rt::use("F");
  rt::WorkArea& a = rt::current_area();
  if (!a.used()) return;
  rt::Value v;
  long steps = 0;
  for (a.go_top(); !a.eof() && steps < 2000; a.skip(1), ++steps)
    for (int i = 0; i < a.field_count(); ++i) a.get(i, v);
  for (a.go_bottom(); !a.bof() && steps < 4000; a.skip(-1), ++steps) a.get(0, v);
  rt::copy_to_text("OUT", rt::TextFormat::kDelimited);
  a.append_blank();
  for (int i = 0; i < a.field_count(); ++i) {
    const rt::dbf::Field& f = a.field(i);
    if (f.type == 'M' || f.type == 'C') a.replace(i, rt::Value::chr("fuzz"));
  }
  rt::close_area();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  boot_once();
  const size_t dbf_size = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
  const uint8_t* dbf = data + 2;
  const uint8_t* dbt = dbf + dbf_size;
  const size_t dbt_size = size - 2 - dbf_size;

  rt::dbf::Layout layout;
  rt::dbf::parse_header(dbf, dbf_size, dbf_size, layout);

  write("F.DBF", dbf, dbf_size);
  write("F.DBT", dbt, dbt_size);
  rt::reset_errors();
  rt::reset_variables();
  rt::reset_tables();
  rt::tables_startup();
  // Every failure is abandoned or ends the program; neither may crash.
  for (rt::ErrorClass c : {rt::ErrorClass::kExpr, rt::ErrorClass::kUndef, rt::ErrorClass::kMisc,
                           rt::ErrorClass::kOpen, rt::ErrorClass::kDb, rt::ErrorClass::kPrint})
    rt::set_error_procedure(c, [](const rt::ErrorCall&) { return rt::Value::boolean(false); });
  try {
    exercise();
  } catch (const rt::ProgramEnd&) {
  }
  rt::reset_tables();
  return 0;
}
