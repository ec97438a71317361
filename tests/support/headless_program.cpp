/*
 * Runs the program with no terminal. A ScriptedConsole hands queued keys to the emulated keyboard
 * only when the program asks for one. HeadlessProgram boots the small PC with that console and a
 * video mode of 3 for colour or 7 for mono, resets the runtime, and runs a procedure. It turns how
 * that procedure ended into a RunResult. It also reads screen cells and files back, matching each
 * path part case-insensitively as DOS names are.
 */
#include "tests/support/headless_program.h"

#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/terminal/cp437.h"
#include "platform/machine/keys.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/screen.h"
#include "runtime/tables/workarea.h"

namespace test_support {

namespace {

// Polls in a row without a wait before the next scripted key is typed anyway.
constexpr long kPollsBeforeTyping = 100000;
// Timed waits in a row that find the script empty before the scenario is ended.
constexpr int kEmptyTimedWaits = 100;

}  // namespace

// A key already waiting is reported at once. Polls with zero timeout only count, and after 100000
// in a row a scripted key is typed anyway, so a program that polls in a loop still gets input.
bool ScriptedConsole::pump(pc::Keyboard& keyboard, int timeout_ms) {
  if (keyboard.has_key()) return true;
  if (timeout_ms == 0 && ++idle_polls_ < kPollsBeforeTyping) return false;
  // In program-only mode a timed wait sleeps a millisecond and reports no key, never typing from
  // the script.
  if (program_only_ && timeout_ms > 0) {
    ::usleep(1000);
    return false;
  }
  idle_polls_ = 0;
  if (script_.empty()) {
    // With the script empty, the first 99 timed waits in a row simply time out and the 100th
    // throws. An untimed wait throws at once, as does a poll that has used up its count.
    if (timeout_ms > 0 && ++empty_timed_waits_ < kEmptyTimedWaits) return false;
    throw pc::InputExhausted();
  }
  empty_timed_waits_ = 0;
  keyboard.push(script_.front());
  script_.pop_front();
  return true;
}

// Bytes are taken as unsigned so characters above 127 map to their own key codes.
void ScriptedConsole::type(const std::string& text) {
  for (unsigned char c : text) press(pc::keys::from_char(c));
}

// Tried in order: the name table, one character, F1 to F10, Ctrl with a letter in either case, Alt
// with a letter. Ctrl-c gives code 3 (C is letter 3). "F11", "F0" and unknown names throw
// invalid_argument.
uint16_t key_named(std::string_view name) {
  using namespace pc::keys;
  static const std::map<std::string_view, uint16_t> named = {
      {"Enter", kEnter},         {"Esc", kEsc},           {"Backspace", kBackspace}, {"Tab", kTab},
      {"Home", kHome},           {"End", kEnd},           {"Up", kUp},               {"Down", kDown},
      {"Left", kLeft},           {"Right", kRight},       {"PgUp", kPgUp},           {"PgDn", kPgDn},
      {"Ins", kIns},             {"Del", kDel},           {"Ctrl-Left", kCtrlLeft},  {"Ctrl-Right", kCtrlRight},
      {"Ctrl-Home", kCtrlHome},  {"Ctrl-End", kCtrlEnd},  {"Ctrl-PgUp", kCtrlPgUp},  {"Ctrl-PgDn", kCtrlPgDn},
      {"Ctrl-Alt-Ins", kCtrlAltIns},
  };
  if (auto it = named.find(name); it != named.end()) return it->second;
  if (name.size() == 1) return from_char(uint8_t(name[0]));
  if (name.size() >= 2 && name[0] == 'F') {
    int n = std::atoi(std::string(name.substr(1)).c_str());
    if (n >= 1 && n <= 10) return f(n);
  }
  if (name.size() == 6 && name.starts_with("Ctrl-")) {
    char letter = name[5];
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 32);
    if (letter >= 'A' && letter <= 'Z') return from_char(uint8_t(letter - 'A' + 1));
  }
  if (name.size() == 5 && name.starts_with("Alt-")) {
    if (uint16_t ks = alt_letter(name[4])) return ks;
  }
  throw std::invalid_argument("no key named " + std::string(name));
}

void reset_runtime() {
  rt::reset_variables();
  rt::reset_errors();
  rt::reset_screen();
  rt::reset_tables();
  // The tables are started again only after every part has been reset.
  rt::tables_startup();
}

HeadlessProgram::HeadlessProgram(const Options& options) : small_pc_("scenario-") {
  auto console = std::make_unique<ScriptedConsole>(options.colour);
  // The console stays reachable through console_ after ownership passes to the small PC.
  console_ = console.get();
  small_pc_.boot({.settings = options.host_env, .video_mode = options.colour ? 3 : 7}, std::move(console));
  reset_runtime();
}

HeadlessProgram::~HeadlessProgram() {
  // Files left open by a procedure that returned are closed as at the program's end.
  try {
    // A destructor must not throw, so a failure while closing is ignored and the reset still runs.
    rt::close_everything(0);
  } catch (...) {
  }
  reset_runtime();
}

void HeadlessProgram::press(std::initializer_list<std::string_view> key_names) {
  for (std::string_view name : key_names) press(name);
}

void HeadlessProgram::type_ahead(const std::string& text) {
  // Keys go straight into the keyboard buffer, bypassing the script, so they are pending before
  // the program first waits.
  for (unsigned char c : text) pc::the().keyboard().push(pc::keys::from_char(c));
}

void HeadlessProgram::type_ahead_key(std::string_view key_name) { pc::the().keyboard().push(key_named(key_name)); }

RunResult HeadlessProgram::run(const std::function<void()>& procedure) {
  try {
    procedure();
    return {Ending::kReturned, 0};
  } catch (const rt::ProgramEnd& end) {
    // A program end closes everything, and the code that closing returns becomes the run's exit
    // code.
    return {Ending::kProgramEnd, rt::close_everything(end.exit_code)};
  } catch (const pc::InputExhausted&) {
    return {Ending::kInputExhausted, 0};
  }
}

// One raw byte per cell across all pc::kCols columns; row_text converts it from code page 437.
std::string HeadlessProgram::row_bytes(int row) const {
  std::string s;
  for (int c = 0; c < pc::kCols; ++c) s += char(pc::the().video().char_at(row, c));
  return s;
}

std::string HeadlessProgram::row_text(int row) const { return pc::cp437::to_utf8(row_bytes(row)); }

std::string HeadlessProgram::screen_text() const {
  std::string s;
  for (int r = 0; r < pc::kRows; ++r) s += row_text(r) + "\n";
  return s;
}

uint8_t HeadlessProgram::attr(int row, int col) const { return pc::the().video().attr_at(row, col); }
int HeadlessProgram::cursor_row() const { return pc::the().video().cursor_row(); }
int HeadlessProgram::cursor_col() const { return pc::the().video().cursor_col(); }

void HeadlessProgram::write_file(const std::string& relative, const std::string& bytes) const {
  std::filesystem::create_directories((dir() / relative).parent_path());
  // The relative path is used as given, creating its directories, without the case-insensitive
  // lookup.
  std::ofstream(dir() / relative, std::ios::binary) << bytes;
}

std::filesystem::path HeadlessProgram::host_path(const std::string& relative) const {
  std::filesystem::path path = dir();
  for (const auto& part : std::filesystem::path(relative)) {
    std::filesystem::path next = path / part;
    std::error_code ignored;
    // Only when the exact name is missing and the folder exists is a case-insensitive match taken.
    // The last match found wins, and with none the exact path is kept, so it simply does not
    // exist.
    if (!std::filesystem::exists(next, ignored) && std::filesystem::is_directory(path, ignored)) {
      for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
        if (strcasecmp(entry.path().filename().c_str(), part.c_str()) == 0) next = entry.path();
    }
    path = next;
  }
  return path;
}

std::string HeadlessProgram::read_file(const std::string& relative) const {
  std::ifstream in(host_path(relative), std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened inserts nothing, giving an empty string.
  out << in.rdbuf();
  return out.str();
}

bool HeadlessProgram::file_exists(const std::string& relative) const {
  return std::filesystem::exists(host_path(relative));
}

}  // namespace test_support
