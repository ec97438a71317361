/*
 * Drives a private tmux server for terminal tests. Every command goes through tmux(), which runs
 * the tmux client by way of run_capture, with no shell parsing the arguments. The constructor
 * starts the pane "app", and the screen readers, waits, resize and cursor queries all ask that
 * pane afterwards. exit_status reads a file that the pane's shell writes before it falls back to
 * tmux's dead-pane fields. parse_sgr_capture builds coloured cells from a capture on its own, with
 * apply_sgr keeping the current pen.
 */
#include "tests/support/tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

// Runs a program with arguments (no shell) and returns its standard output.
std::string run_capture(const std::vector<std::string>& argv, int* status = nullptr) {
  // The child's output goes into this pipe, and its input and standard error go to /dev/null, so
  // tmux neither waits for input nor mixes messages into the captured text.
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDERR_FILENO);
    }
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Closing the write end lets read see end of file when the child exits; if fork failed, pid is
  // -1, the read ends at once and the status is -1.
  close(out[1]);
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      text.append(buf, size_t(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int st = 0;
  if (pid > 0) waitpid(pid, &st, 0);
  if (status) *status = pid > 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return text;
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  // Each quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// 0xC3 shifted right by 5 is 6, so it leads a 2-byte sequence; continuation bytes and invalid
// leads count as 1, so parsing always moves on.
size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

void apply_sgr(const std::vector<int>& params, TerminalCell& pen) {
  if (params.empty()) {
    pen = TerminalCell{};
    return;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) pen = TerminalCell{};
    else if (p == 1) pen.bold = true;
    else if (p == 2) pen.dim = true;
    else if (p == 3) pen.italic = true;
    else if (p == 4) pen.underline = true;
    else if (p == 5 || p == 6) pen.blink = true;
    else if (p == 7) pen.reverse = true;
    else if (p == 8) pen.hidden = true;
    else if (p == 22) pen.bold = pen.dim = false;
    else if (p == 23) pen.italic = false;
    else if (p == 24) pen.underline = false;
    else if (p == 25) pen.blink = false;
    else if (p == 27) pen.reverse = false;
    else if (p == 28) pen.hidden = false;
    else if (p >= 30 && p <= 37) pen.fg = p - 30;
    else if (p == 39) pen.fg = -1;
    else if (p >= 40 && p <= 47) pen.bg = p - 40;
    else if (p == 49) pen.bg = -1;
    else if (p >= 90 && p <= 97) pen.fg = p - 90 + 8;
    else if (p >= 100 && p <= 107) pen.bg = p - 100 + 8;
    else if ((p == 38 || p == 48) && i + 1 < params.size()) {
      // 38;5;n sets index n, and 38;2;r;g;b packs the three parts above bit 24: 38;2;255;0;0 gives
      // 0x1FF0000. Any other form sets -1 and consumes no further parameters.
      int colour = -1;
      if (params[i + 1] == 5 && i + 2 < params.size()) {
        colour = params[i + 2];
        i += 2;
      } else if (params[i + 1] == 2 && i + 4 < params.size()) {
        colour = 0x1000000 | (params[i + 2] << 16) | (params[i + 3] << 8) | params[i + 4];  // true colour
        i += 4;
      }
      (p == 38 ? pen.fg : pen.bg) = colour;
    }
  }
}

// The glyph of a DEC special graphics letter (as the terminal shows it).
std::string dec_graphic(char letter) {
  static const std::pair<char, const char*> kGlyphs[] = {
      {'j', "\u2518"}, {'k', "\u2510"}, {'l', "\u250C"}, {'m', "\u2514"}, {'n', "\u253C"}, {'q', "\u2500"},
      {'t', "\u251C"}, {'u', "\u2524"}, {'v', "\u2534"}, {'w', "\u252C"}, {'x', "\u2502"}, {'a', "\u2592"},
      {'`', "\u25C6"}, {'f', "\u00B0"}, {'g', "\u00B1"}, {'~', "\u00B7"}, {'0', "\u2588"}, {'h', "\u2591"},
      {'y', "\u2264"}, {'z', "\u2265"}, {'{', "\u03C0"}, {'}', "\u00A3"}, {',', "\u2190"}, {'+', "\u2192"},
      {'.', "\u2193"}, {'-', "\u2191"},
  };
  for (const auto& [l, glyph] : kGlyphs)
    if (l == letter) return glyph;
  return std::string(1, letter);
}

}  // namespace

TerminalScreen parse_sgr_capture(const std::string& capture) {
  TerminalScreen screen(1);
  TerminalCell pen;
  bool line_drawing = false;
  for (size_t i = 0; i < capture.size();) {
    const unsigned char c = uint8_t(capture[i]);
    if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t j = i + 2;
      std::vector<int> params;
      // value stays -1 until a digit is seen, so an empty field counts as 0: ESC [ ;5m gives {0,
      // 5}, and ESC [ 1;31m gives {1, 31}.
      int value = -1;
      while (j < capture.size() && (isdigit(uint8_t(capture[j])) || capture[j] == ';' || capture[j] == ':')) {
        if (capture[j] == ';' || capture[j] == ':') {
          params.push_back(value < 0 ? 0 : value);
          value = -1;
        } else {
          value = (value < 0 ? 0 : value * 10) + (capture[j] - '0');
        }
        ++j;
      }
      if (value >= 0 || !params.empty()) params.push_back(value < 0 ? 0 : value);
      // Only sequences ending in m change the pen; i then skips the final byte of any sequence.
      if (j < capture.size() && capture[j] == 'm') apply_sgr(params, pen);
      i = j + 1;
      continue;
    }
    // Character set switches: tmux re-sends a line-drawing cell as the letter that stands
    // for it in the DEC special graphics set, shifted in by SO or ESC ( 0.
    if (c == 0x0E || c == 0x0F) {
      line_drawing = c == 0x0E;
      ++i;
      continue;
    }
    if (c == 0x1B && i + 2 < capture.size() && (capture[i + 1] == '(' || capture[i + 1] == ')')) {
      // ESC ( 0 turns line drawing on, and ESC ( with any other set turns it off; ESC ) is skipped
      // without a change.
      if (capture[i + 1] == '(') line_drawing = capture[i + 2] == '0';
      i += 3;
      continue;
    }
    if (c == 0x1B) {
      // Any other escape is taken as two bytes long.
      i += 2;
      continue;
    }
    if (c == '\n') {
      screen.emplace_back();
      ++i;
      continue;
    }
    // A sequence cut off at the end of the capture is clamped to the bytes that are left.
    const size_t len = std::min(utf8_length(c), capture.size() - i);
    TerminalCell cell = pen;
    cell.text = capture.substr(i, len);
    if (line_drawing && len == 1) cell.text = dec_graphic(char(c));
    screen.back().push_back(cell);
    i += len;
  }
  // A capture that ends in a newline leaves an empty last row, which is dropped.
  if (!screen.empty() && screen.back().empty()) screen.pop_back();
  return screen;
}

bool TmuxSession::available() {
  int status = -1;
  run_capture({"tmux", "-V"}, &status);
  return status == 0;
}

TmuxSession::TmuxSession(const std::string& shell_command, Options options) {
  // The pid, a counter for each process and the clock keep socket names apart across processes and
  // across sessions, so parallel tests get separate servers.
  static std::atomic<int> counter{0};
  std::ostringstream name;
  name << "cattest-" << getpid() << "-" << counter++ << "-"
       << std::chrono::steady_clock::now().time_since_epoch().count() % 1000000;
  socket_ = name.str();
  std::ostringstream command_line;
  command_line << "env TERM=" << shell_quote(options.term) << " LANG=" << shell_quote(options.lang)
               << " LC_ALL=" << shell_quote(options.lang);
  for (const auto& e : options.env) command_line << " " << shell_quote(e);
  // tmux does not always fill in how a pane's program ended (a pane can be dead with no
  // status), so the pane's shell writes the exit status into a file of its own.
  status_file_ = "/tmp/" + socket_ + ".status";
  unlink(status_file_.c_str());
  // The newline makes echo a separate command after the given one, so $? is that command's status.
  command_line << " sh -c " << shell_quote(shell_command + "\necho $? > " + shell_quote(status_file_));
  const std::string command = command_line.str();
  // The pane starts with a placeholder so the options are in force before the command runs.
  const std::string size_x = std::to_string(options.cols), size_y = std::to_string(options.rows);
  // All of these run in one tmux invocation, with ';' between commands. remain-on-exit keeps the
  // pane after its command ends, and window-size manual holds the given size. respawn-pane -k then
  // replaces the placeholder with the command.
  std::vector<std::string> args = {"new-session", "-d", "-s", "app", "-x", size_x, "-y", size_y, "sleep 600", ";",
                                   "set", "-g", "remain-on-exit", "on", ";",
                                   "set", "-g", "window-size", "manual", ";",
                                   "respawn-pane", "-k", "-t", "app"};
  if (!options.cwd.empty()) {
    args.push_back("-c");
    args.push_back(options.cwd);
  }
  args.push_back(command);
  tmux(args);
  started_ = !tmux({"list-panes", "-t", "app", "-F", "#{pane_id}"}).empty();
  socket_path_ = tmux({"display", "-p", "#{socket_path}"});
  while (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
}

TmuxSession::~TmuxSession() {
  tmux({"kill-server"});
  if (!socket_path_.empty()) unlink(socket_path_.c_str());  // tmux leaves it behind
  unlink(status_file_.c_str());
}

std::string TmuxSession::tmux(const std::vector<std::string>& args) {
  // -u makes tmux use UTF-8, -L picks the server by this session's socket name, and -f /dev/null
  // keeps any user configuration out.
  std::vector<std::string> argv = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_capture(argv);
}

void TmuxSession::send_keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", "app"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

void TmuxSession::send_text(const std::string& text) { tmux({"send-keys", "-t", "app", "-l", text}); }

std::vector<std::string> TmuxSession::rows() {
  std::vector<std::string> out;
  // -N keeps the trailing blanks of each row.
  std::istringstream in(tmux({"capture-pane", "-p", "-N", "-t", "app"}));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string TmuxSession::screen_text() {
  std::string s;
  for (const auto& r : rows()) s += r + "\n";
  return s;
}

TerminalScreen TmuxSession::capture_cells() {
  // -e adds the SGR and character set escapes that parse_sgr_capture reads.
  return parse_sgr_capture(tmux({"capture-pane", "-p", "-e", "-N", "-t", "app"}));
}

bool TmuxSession::wait_until(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The condition is checked before the deadline, so one that already holds returns true even
    // with a zero timeout; otherwise it is polled every 10 ms.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool TmuxSession::wait_for_text(const std::string& text, int timeout_ms) {
  return wait_until([&] { return screen_text().find(text) != std::string::npos; }, timeout_ms);
}

std::optional<int> TmuxSession::exit_status() {
  // The status the pane's shell wrote once the program had ended (128 + signal for a signal).
  std::ifstream file(status_file_);
  std::string written;
  // After getline, good() holds only when the line ended in a newline, so a status that is still
  // being written is not read.
  if (std::getline(file, written) && file.good()) {
    try {
      return std::stoi(written);
    } catch (const std::exception&) {
    }
  }
  std::istringstream in(tmux({"display", "-p", "-t", "app", "#{pane_dead} #{pane_dead_status} #{pane_dead_signal}"}));
  int dead = 0, status = -1, signal = 0;
  in >> dead;
  if (dead != 1) return std::nullopt;
  in >> status;
  // An empty dead status fails to parse; the stream is cleared so the signal field can still be
  // read.
  if (!in) {
    in.clear();
    status = -1;
  }
  in >> signal;
  // Signal 9 with no status gives 137.
  if (in && signal > 0 && status < 0) return 128 + signal;
  // tmux marks a pane dead a moment before it fills in how it ended: not known yet.
  if (status < 0) return std::nullopt;
  return status;
}

bool TmuxSession::wait_for_exit(int timeout_ms) {
  return wait_until([&] { return exit_status().has_value(); }, timeout_ms);
}

void TmuxSession::resize(int cols, int rows) {
  tmux({"resize-window", "-t", "app", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

TmuxSession::Cursor TmuxSession::cursor() {
  std::istringstream in(tmux({"display", "-p", "-t", "app", "#{cursor_y} #{cursor_x} #{cursor_flag}"}));
  Cursor c;
  int flag = 0;
  in >> c.row >> c.col >> flag;
  c.visible = flag == 1;
  return c;
}

}  // namespace testing_support
