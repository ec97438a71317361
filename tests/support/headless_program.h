// Scenario harness: a fresh small PC with a headless console on a temporary folder as drive C:,
// the run-time state reset, keys queued by name or text, a procedure run until it returns,
// ends the program or runs out of keys, and the screen read back as text and attributes.
//
// Keys are typed the way a user answers a program: one at a time, when the program waits for
// a key. Keys the user typed earlier (type-ahead, which KEYBOARD "" and the continue prompt
// discard) are put straight into the BIOS keyboard buffer with type_ahead().
//
//   test_support::HeadlessProgram pc;
//   pc.type("h");
//   pc.press("Enter");
//   auto result = pc.run([] { MENU(); });
//   EXPECT_EQ(result.ending, test_support::Ending::kInputExhausted);
//   EXPECT_EQ(pc.row_text(0).substr(0, 5), "Proc ");
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/headless_console.h"
#include "tests/support/small_pc.h"

namespace test_support {

// The headless console, typing one scripted key whenever the program waits for one. A poll
// (is a key waiting?) types nothing, unless the program keeps polling without ever waiting:
// then the next key is typed, so that a polling loop cannot hang a test. When the script is
// used up and the program waits, pc::InputExhausted is thrown.
class ScriptedConsole : public pc::HeadlessConsole {
 public:
  explicit ScriptedConsole(bool colour = true) : HeadlessConsole(colour) {}

  bool pump(pc::Keyboard& keyboard, int timeout_ms) override;

  void press(uint16_t keystroke) { script_.push_back(keystroke); }
  void type(const std::string& text);
  size_t keys_left() const { return script_.size(); }
  // On: the script is typed only when the program itself waits for a key (or keeps polling),
  // never into a timed wait such as the one that paces a running child program, so that keys
  // meant for the program's prompts after a command are not handed to the command.
  void keys_for_program_only(bool on) { program_only_ = on; }

 private:
  std::deque<uint16_t> script_;
  long idle_polls_ = 0;
  int empty_timed_waits_ = 0;
  bool program_only_ = false;
};

// The BIOS keystroke of a key name: "Enter", "Esc", "Backspace", "Tab", "Home", "End", "Up",
// "Down", "Left", "Right", "PgUp", "PgDn", "Ins", "Del", "F1".."F10", "Ctrl-Left",
// "Ctrl-Right", "Ctrl-Home", "Ctrl-End", "Ctrl-PgUp", "Ctrl-PgDn", "Ctrl-A".."Ctrl-Z",
// "Alt-A".."Alt-Z", "Ctrl-Alt-Ins", or one character. Throws std::invalid_argument otherwise.
uint16_t key_named(std::string_view name);

enum class Ending { kReturned, kProgramEnd, kInputExhausted };

struct RunResult {
  Ending ending = Ending::kReturned;
  int exit_code = 0;  // after ProgramEnd: the code main would leave with (closers run)
};

class HeadlessProgram {
 public:
  struct Options {
    bool colour = true;                 // false: a monochrome display (video mode 7)
    std::vector<std::string> host_env;  // more PC_* settings
  };
  HeadlessProgram() : HeadlessProgram(Options{}) {}
  explicit HeadlessProgram(const Options& options);
  // Closes what is still open as the program's end would (closers still registered run now:
  // declare the harness before anything a closer refers to), resets the run-time state and
  // removes the folder.
  ~HeadlessProgram();
  HeadlessProgram(const HeadlessProgram&) = delete;
  HeadlessProgram& operator=(const HeadlessProgram&) = delete;

  // Keys typed when the program waits: characters of a text, or keys by name.
  void type(const std::string& text) { console_->type(text); }
  void press(std::string_view key_name) { console_->press(key_named(key_name)); }
  void press(std::initializer_list<std::string_view> key_names);
  void press_keystroke(uint16_t keystroke) { console_->press(keystroke); }
  // Keys already typed before the program looks (the BIOS type-ahead).
  void type_ahead(const std::string& text);
  void type_ahead_key(std::string_view key_name);

  // Runs the procedure until it returns, ends the program (closers run as in main) or waits
  // for a key when none is left.
  RunResult run(const std::function<void()>& procedure);

  // The screen as it is in video memory now.
  std::string row_bytes(int row) const;  // code page 437
  std::string row_text(int row) const;   // UTF-8
  std::string screen_text() const;       // 25 UTF-8 rows, each ended by '\n'
  uint8_t attr(int row, int col) const;
  int cursor_row() const;
  int cursor_col() const;

  // The temporary folder that is drive C: (and the current directory C:\).
  const std::filesystem::path& dir() const { return small_pc_.folder(); }
  // Host files below it ("/" between folders). Reading and testing match names without
  // regard to case, as DOS does.
  void write_file(const std::string& relative, const std::string& bytes) const;
  std::string read_file(const std::string& relative) const;
  bool file_exists(const std::string& relative) const;
  std::filesystem::path host_path(const std::string& relative) const;

  ScriptedConsole& console() { return *console_; }

 private:
  SmallPc small_pc_;
  ScriptedConsole* console_ = nullptr;
};

// Resets every piece of run-time state (variables, error policy, screen and keyboard
// settings, tables) without closing anything.
void reset_runtime();

}  // namespace test_support
