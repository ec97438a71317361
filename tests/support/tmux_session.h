// A real terminal for tests: runs a command in a private tmux server at exactly 80x25 (or a
// given size), sends it keys, reads the screen back as text and as coloured cells, and
// tells how the command ended. The server is killed when the session goes away.
//
//   TmuxSession s("./catshell", {.term = "tmux-256color", .cwd = dir});
//   ASSERT_TRUE(s.wait_for_text("Main Menu"));
//   s.send_keys({"C-Left", "F2"});   // tmux key names
//   s.send_text("\u255A");             // literal UTF-8
//   auto cells = s.capture_cells();    // cells[row][col].fg ...
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// One cell of a captured screen. Colours are terminal indexes (0-255), -1 the default.
struct TerminalCell {
  std::string text;  // the character as UTF-8
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool dim = false;
  bool italic = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool hidden = false;
};
using TerminalScreen = std::vector<std::vector<TerminalCell>>;

// Parses what `capture-pane -p -e -N` prints: SGR changes carry across line ends.
TerminalScreen parse_sgr_capture(const std::string& capture);

class TmuxSession {
 public:
  struct Options {
    std::string term = "tmux-256color";  // TERM inside the pane
    std::string lang = "C.UTF-8";        // LANG and LC_ALL inside the pane
    int cols = 80;
    int rows = 25;
    std::string cwd;                     // empty: the test's current directory
    std::vector<std::string> env;        // more NAME=value settings for the command
  };

  // Starts `shell_command` (run by /bin/sh) in the pane.
  explicit TmuxSession(const std::string& shell_command, Options options);
  explicit TmuxSession(const std::string& shell_command) : TmuxSession(shell_command, Options{}) {}
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // True when tmux can be run on this machine.
  static bool available();
  bool started() const { return started_; }

  // Keys by tmux name ("Escape", "C-Left", "F2", "S-F1", "M-c", "Enter" ...).
  void send_keys(const std::vector<std::string>& names);
  // Literal text (UTF-8), typed as it is.
  void send_text(const std::string& text);

  // The screen as rows of UTF-8 text, trailing blanks kept.
  std::vector<std::string> rows();
  std::string screen_text();  // rows joined with '\n'
  TerminalScreen capture_cells();

  // Polls the screen until it shows `text` (or `done` holds); false on timeout.
  bool wait_for_text(const std::string& text, int timeout_ms = 5000);
  bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

  // The command's exit status once it has ended (128 + n when signal n ended it).
  std::optional<int> exit_status();
  bool wait_for_exit(int timeout_ms = 5000);

  void resize(int cols, int rows);
  // Cursor row and column, and whether the cursor is shown.
  struct Cursor {
    int row = -1, col = -1;
    bool visible = false;
  };
  Cursor cursor();

  // Runs a tmux command on this session's server and returns what it printed.
  std::string tmux(const std::vector<std::string>& args);

 private:
  std::string socket_;
  std::string socket_path_;
  std::string status_file_;
  bool started_ = false;
};

}  // namespace testing_support
