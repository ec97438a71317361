// First cut of the error policy: every failure ends the program. Replaced by the full policy.
#include "runtime/errors/errors.h"

namespace rt {

namespace {
int g_dos_error = 0;
bool g_net_error = false;
bool g_ending = false;
}  // namespace

Resolution raise(const Failure&) { end_program(1); }
Resolution raise_expr(const std::string& d, const std::string& m, std::vector<Value> ops) {
  return raise({ErrorClass::kExpr, d, m, std::move(ops)});
}
Resolution raise_open(const std::string& f, const std::string& m, int code) {
  g_dos_error = code;
  return raise({ErrorClass::kOpen, "open error", m, {Value::chr(f)}});
}
Resolution raise_db(const std::string& d) { return raise({ErrorClass::kDb, d, "", {}}); }
Resolution raise_misc(const std::string& d, const std::string& m) { return raise({ErrorClass::kMisc, d, m, {}}); }
Resolution raise_undef(const std::string& n, const std::string& d) {
  return raise({ErrorClass::kUndef, d, "_1", {Value::chr(n)}});
}
ErrorContext::ErrorContext(const char*) {}
ErrorContext::~ErrorContext() {}
void continue_prompt(const std::string&, bool) { end_program(1); }
void end_program(int code) {
  g_ending = true;
  throw ProgramEnd{code};
}
bool program_ending() { return g_ending; }
int dos_error() { return g_dos_error; }
void set_dos_error(int c) { g_dos_error = c; }
bool net_error() { return g_net_error; }
void set_net_error(bool on) { g_net_error = on; }
void reset_errors() { g_dos_error = 0; g_net_error = false; g_ending = false; }

}  // namespace rt
