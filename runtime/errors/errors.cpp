// The error policy: dispatch of failures to the program's error procedures, the procedures
// themselves (message on row 0, retry question), the continue prompt, and the program's end.
#include "runtime/errors/errors.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/pc.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_state.h"

namespace rt {

namespace {

// Context words in the order they are shown.
constexpr std::array<const char*, 6> kContextOrder = {"filter", "relation", "VALID", "index key", "macro", "LOCATE"};

struct Closing {
  int order;
  int id;
  Closer closer;
};

struct PolicyState {
  int dos_error = 0;
  bool net_error = false;
  int end_depth = 0;              // how many times ending the program has begun
  bool procedure_running = false;
  std::map<std::string, int, std::less<>> contexts;  // word -> how many contexts of it are in force
  unsigned context_generation = 0;       // changes whenever the context words are cleared
  std::map<ErrorClass, ErrorProcedure> procedures;
  std::vector<Closing> closers;
  int next_closer_id = 1;
};

void install_program_procedures(PolicyState& s);

PolicyState fresh_state() {
  PolicyState s;
  install_program_procedures(s);
  return s;
}

PolicyState& state() {
  static PolicyState s = fresh_state();
  return s;
}

constexpr int kMostNestedEnds = 20;
constexpr int kErrorExitCode = 1;

std::string decimal(int n) { return std::to_string(n); }

std::string with_context_words(const std::string& description) {
  std::string words;
  for (const char* word : kContextOrder) {
    auto it = state().contexts.find(word);
    if (it == state().contexts.end() || it->second <= 0) continue;
    if (!words.empty()) words += ", ";
    words += word;
  }
  for (const auto& [word, count] : state().contexts) {
    if (count <= 0 || std::find_if(kContextOrder.begin(), kContextOrder.end(),
                                   [&](const char* w) { return word == w; }) != kContextOrder.end())
      continue;
    if (!words.empty()) words += ", ";
    words += word;
  }
  return words.empty() ? description : description + " (in " + words + ")";
}

// Row 0 blanked in the standard colour, without moving the cursor or noting a line.
void blank_row_0() { write_at(0, 0, std::string(pc::kCols, ' '), standard_attribute()); }

// The start of every message of the program's error procedures: device to the screen, row 0
// erased, "Proc NAME line LINE" and the procedure's ending at row 0, column 0.
std::string message_head(const ErrorCall& call) { return "Proc " + call.name + " line " + decimal(call.line); }

void show_message(const ErrorCall& call, const std::string& ending) {
  device_to_screen();
  erase_to_end_of_line(0, 0);
  say(0, 0, message_head(call) + ending);
}

bool truth(const Value& v) { return v.is_logic() ? v.logic : !v.is_nil(); }

// "Retry? (Y/N)" at row 0, column 65: keys typed before it answer it; other keys are ignored.
// Y or y erases row 0 and returns true; N or n ends the program.
bool retry_question() {
  say(0, 65, "Retry? (Y/N)");
  for (;;) {
    int key = inkey(0);
    if (key == 'Y' || key == 'y') {
      erase_to_end_of_line(0, 0);
      return true;
    }
    if (key == 'N' || key == 'n') end_program(kErrorExitCode);
  }
}

std::string operand_text(const ErrorCall& call, size_t i) {
  return i < call.operands.size() ? display(call.operands[i]) : std::string();
}

Value expr_error(const ErrorCall& call) {
  show_message(call, ", " + call.info);
  end_program(kErrorExitCode);
}

Value undef_error(const ErrorCall& call) {
  show_message(call, ", " + call.info + " " + operand_text(call, 0));
  end_program(kErrorExitCode);
}

Value misc_error(const ErrorCall& call) {
  show_message(call, ", " + call.info);
  end_program(kErrorExitCode);
}

Value db_error(const ErrorCall& call) {
  show_message(call, ", " + call.info);
  end_program(kErrorExitCode);
}

Value open_error(const ErrorCall& call) {
  // A table that could not be opened for lack of access is left closed without a word.
  if (net_error() && call.model == "USE") return Value::boolean(false);
  // A file another copy of the program holds says so: the code alone would not tell the user
  // that closing the other copy is the remedy.
  const std::string cause = dos_error() == pc::err::kSharingViolation ? " in use" : "";
  const std::string head = message_head(call) + ", " + call.info + " ";
  const std::string tail = " (" + decimal(dos_error()) + ")" + cause;
  // The question covers the row from column 65: a long path is cut at its front ("...")
  // so that the file's own name and the code stay in view.
  std::string file = operand_text(call, 0);
  constexpr size_t kRoom = 64;  // columns 0-63, one blank before the question
  if (head.size() + file.size() + tail.size() > kRoom && head.size() + tail.size() + 16 <= kRoom) {
    const size_t keep = kRoom - head.size() - tail.size() - 3;
    file = "..." + file.substr(file.size() - keep);
  }
  show_message(call, ", " + call.info + " " + file + tail);
  return Value::boolean(retry_question());
}

Value print_error(const ErrorCall& call) {
  show_message(call, ", printer not ready");
  return Value::boolean(retry_question());
}

void install_program_procedures(PolicyState& s) {
  auto& p = s.procedures;
  p[ErrorClass::kExpr] = expr_error;
  p[ErrorClass::kUndef] = undef_error;
  p[ErrorClass::kMisc] = misc_error;
  p[ErrorClass::kOpen] = open_error;
  p[ErrorClass::kDb] = db_error;
  p[ErrorClass::kPrint] = print_error;
}

// Parameters of each procedure, in order.
std::vector<const char*> parameter_names(ErrorClass cls) {
  switch (cls) {
    case ErrorClass::kExpr: return {"NAME", "LINE", "INFO", "MODEL", "_1", "_2", "_3"};
    case ErrorClass::kUndef: return {"NAME", "LINE", "INFO", "MODEL", "_1"};
    case ErrorClass::kMisc: return {"NAME", "LINE", "INFO", "MODEL"};
    case ErrorClass::kOpen: return {"NAME", "LINE", "INFO", "MODEL", "_1"};
    case ErrorClass::kDb: return {"NAME", "LINE", "INFO"};
    case ErrorClass::kPrint: return {"NAME", "LINE"};
  }
  return {};
}

// Runs an error procedure as a procedure of the program, its parameters private variables.
Value call_procedure(const ErrorProcedure& procedure, const ErrorCall& call) {
  Procedure frame(error_procedure_name(call.cls));
  std::vector<const char*> names = parameter_names(call.cls);
  for (size_t i = 0; i < names.size(); ++i) {
    Value v;
    switch (i) {
      case 0: v = Value::chr(call.name); break;
      case 1: v = Value::number(call.line); break;
      case 2: v = Value::chr(call.info); break;
      case 3: v = Value::chr(call.model); break;
      default: if (i - 4 < call.operands.size()) v = call.operands[i - 4]; break;
    }
    declare_private(names[i]);
    set_var(names[i], v);
  }
  return procedure(call);
}

// Clears the running mark and the context words however the procedure ends.
struct RunningMark {
  RunningMark() { state().procedure_running = true; }
  ~RunningMark() {
    state().procedure_running = false;
    state().contexts.clear();
    ++state().context_generation;
  }
};

}  // namespace

const char* error_procedure_name(ErrorClass cls) {
  switch (cls) {
    case ErrorClass::kExpr: return "EXPR_ERROR";
    case ErrorClass::kUndef: return "UNDEF_ERROR";
    case ErrorClass::kMisc: return "MISC_ERROR";
    case ErrorClass::kOpen: return "OPEN_ERROR";
    case ErrorClass::kDb: return "DB_ERROR";
    case ErrorClass::kPrint: return "PRINT_ERROR";
  }
  return "";
}

Resolution raise(const Failure& failure) {
  PolicyState& s = state();
  if (s.end_depth > 0) end_program(kErrorExitCode);
  if (s.procedure_running) continue_prompt("multiple errors", false);
  if (failure.description == "out of memory") continue_prompt("out of memory", false);

  ErrorCall call;
  call.cls = failure.cls;
  call.name = current_procedure();
  call.line = current_line();
  call.info = with_context_words(failure.description);
  call.model = failure.model;
  call.operands = failure.operands;

  RunningMark running;
  auto found = s.procedures.find(failure.cls);
  if (found == s.procedures.end() || !found->second) continue_prompt(call.info, false);
  const Value result = call_procedure(found->second, call);

  switch (failure.cls) {
    case ErrorClass::kExpr: return {Outcome::kValue, result};
    case ErrorClass::kUndef:
      if (truth(result)) return {Outcome::kRetry, {}};
      end_program(kErrorExitCode);
    case ErrorClass::kOpen:
    case ErrorClass::kPrint: return {truth(result) ? Outcome::kRetry : Outcome::kAbandon, {}};
    case ErrorClass::kMisc:
    case ErrorClass::kDb: break;
  }
  end_program(kErrorExitCode);
}

Resolution raise_expr(const std::string& d, const std::string& m, std::vector<Value> ops) {
  return raise({ErrorClass::kExpr, d, m, std::move(ops)});
}

Resolution raise_open(const std::string& f, const std::string& m, int code) {
  state().dos_error = code;
  return raise({ErrorClass::kOpen, "open error", m, {Value::chr(f)}});
}

Resolution raise_db(const std::string& d) { return raise({ErrorClass::kDb, d, "", {}}); }

Resolution raise_misc(const std::string& d, const std::string& m) { return raise({ErrorClass::kMisc, d, m, {}}); }

Resolution raise_undef(const std::string& n, const std::string& d) {
  return raise({ErrorClass::kUndef, d, "_1", {Value::chr(n)}});
}

ErrorContext::ErrorContext(const char* word) : count_(nullptr), generation_(state().context_generation) {
  auto& contexts = state().contexts;
  auto it = contexts.find(std::string_view(word));
  if (it == contexts.end()) it = contexts.emplace(word, 0).first;
  count_ = &++it->second;
}

ErrorContext::~ErrorContext() {
  // Words cleared by a handled failure are not taken away twice (and their counts are gone).
  // A word whose count falls to 0 stays in the list: the readers pass over such words.
  if (generation_ != state().context_generation) return;
  --*count_;
}

void continue_prompt(const std::string& message, bool may_go_on) {
  const std::string name = current_procedure();
  const int line = current_line();
  sync_cursor();
  const int cursor_row = screen_state().cursor_row, cursor_col = screen_state().cursor_col;

  blank_row_0();
  std::string text = "proc " + name;
  if (line != 0) text += " line " + decimal(line);
  text += ", " + message;
  write_at(0, 0, text, standard_attribute());
  discard_pending_keys();
  write_at(0, 61, "  Continue? ", standard_attribute());
  move_cursor(0, 73);
  uint16_t keystroke = 0;
  try {
    keystroke = pc::the().read_key(-1);
  } catch (const pc::HostHangup& hangup) {
    host_hangup(hangup.signal);
  }
  blank_row_0();
  move_cursor(cursor_row, cursor_col);

  const char ch = char(keystroke & 0xFF);
  if (may_go_on && (ch == 'Y' || ch == 'y' || ch == 'T' || ch == 't')) return;
  end_program(kErrorExitCode);
}

void end_program(int exit_code) {
  ++state().end_depth;
  throw ProgramEnd{exit_code};
}

bool program_ending() { return state().end_depth > 0; }

void host_hangup(int signal_number) {
  ++state().end_depth;
  throw ProgramEnd{128 + signal_number, signal_number};
}

int add_closer(int order, Closer closer) {
  PolicyState& s = state();
  const int id = s.next_closer_id++;
  s.closers.push_back({order, id, std::move(closer)});
  std::stable_sort(s.closers.begin(), s.closers.end(),
                   [](const Closing& a, const Closing& b) { return a.order < b.order; });
  return id;
}

void remove_closer(int id) {
  auto& c = state().closers;
  c.erase(std::remove_if(c.begin(), c.end(), [id](const Closing& x) { return x.id == id; }), c.end());
}

int close_everything(int exit_code) {
  PolicyState& s = state();
  if (s.end_depth == 0) s.end_depth = 1;
  while (!s.closers.empty()) {
    if (s.end_depth > kMostNestedEnds + 1) return kErrorExitCode;
    Closing next = std::move(s.closers.front());
    s.closers.erase(s.closers.begin());
    try {
      next.closer();
    } catch (const ProgramEnd&) {
      // Ending again while closing: go on with the rest.
    }
  }
  return s.end_depth > kMostNestedEnds + 1 ? kErrorExitCode : exit_code;
}

int dos_error() { return state().dos_error; }
void set_dos_error(int code) { state().dos_error = code; }
bool net_error() { return state().net_error; }
void set_net_error(bool on) { state().net_error = on; }
bool error_procedure_running() { return state().procedure_running; }

void set_error_procedure(ErrorClass cls, ErrorProcedure procedure) { state().procedures[cls] = std::move(procedure); }

void register_error_functions() {
  register_function("DOSERROR", [](std::vector<Value>&) { return Value::number(dos_error()); });
  register_function("NETERR", [](std::vector<Value>&) { return Value::boolean(net_error()); });
}

void reset_errors() {
  // A context still in force leaves the fresh list alone (its generation is an old one).
  const unsigned generation = state().context_generation + 1;
  state() = fresh_state();
  state().context_generation = generation;
  register_error_functions();
}

}  // namespace rt
