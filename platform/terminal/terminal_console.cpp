#include "platform/terminal/terminal_console.h"

#include <curses.h>
#include <langinfo.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/colours.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/host_signals.h"
#include "platform/machine/keyboard.h"
#include "platform/terminal/term_keys.h"
#include "platform/machine/video.h"

namespace pc {

namespace {

class TerminalConsole;
TerminalConsole* g_active = nullptr;

class TerminalConsole : public Console {
 public:
  TerminalConsole() {
    // Everything that can make the terminal unusable is found out before curses starts,
    // so that nothing has been written to it and its modes are untouched.
    if (!::isatty(STDIN_FILENO)) throw TerminalUnusable("standard input is not a terminal");
    if (!::isatty(STDOUT_FILENO)) throw TerminalUnusable("standard output is not a terminal");
    const char* term_env = std::getenv("TERM");
    const std::string term = term_env && *term_env ? term_env : "vt100";
    if (const std::string why = term::undrivable_reason(term, STDOUT_FILENO); !why.empty())
      throw TerminalUnusable("cannot use this terminal: " + why);
    std::setlocale(LC_ALL, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    remember_terminal(STDIN_FILENO);
    screen_ = newterm(term.c_str(), stdout, stdin);
    if (screen_ == nullptr) {
      forget_terminal();
      throw TerminalUnusable("cannot start curses on this terminal (TERM=" + term + ")");
    }
    set_term(screen_);
    raw();  // Ctrl-C, Ctrl-S, Ctrl-Z and Ctrl-\ arrive as keys, not as signals
    noecho();
    nonl();  // Enter arrives as CR
    intrflush(stdscr, FALSE);
    decoder_ = std::make_unique<term::KeyDecoder>(STDIN_FILENO);
    if (has_colors() && start_color() == OK && COLORS >= 8) {
      if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) {
        palette_ = colours::Palette::kColours16;
      } else {
        palette_ = colours::Palette::kColours8;
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);  // pair 0 is white on black
      }
      const int fgs = palette_ == colours::Palette::kColours16 ? 16 : 8;
      for (int fg = 0; fg < fgs; ++fg)
        for (int bg = 0; bg < 8; ++bg) {
          const int pair = pair_for(fg, bg);
          if (pair > 0) init_pair(short(pair), short(fg), short(bg));
        }
    }
    // What a crash handler writes before putting the saved modes back.
    set_terminal_reset(term::capability("sgr0") + term::capability("cnorm") + term::capability("rmkx") +
                           term::capability("rmcup"),
                       &TerminalConsole::restore_at_exit);
    shadow_.assign(kRows * kCols, kUnknownCell);
    g_active = this;
  }

  ~TerminalConsole() override {
    shutdown();
    if (screen_) delscreen(screen_);
    if (g_active == this) g_active = nullptr;
  }

  void present(const Video& video) override {
    std::lock_guard<std::mutex> lock(curses_);
    if (!active_) return;
    if (last_video_ == nullptr) start_display_thread();
    last_video_ = &video;
    present_locked(video);
  }

  bool pump(Keyboard& keyboard, int timeout_ms) override {
    std::lock_guard<std::mutex> lock(curses_);
    if (!active_) throw HostHangup(host_end_requested() ? host_end_signal() : SIGHUP);  // terminal given back
    // Take in everything that is already waiting (a paste may bring more than the BIOS
    // buffer holds), then wait when nothing is there at all.
    for (;;) {
      const term::KeyEvent ev = decoder_->next(0);
      if (ev.kind == term::KeyEvent::kNone) break;
      handle(ev);
    }
    move_to(keyboard);
    if (keyboard.has_key()) return true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int wait_ms = timeout_ms;
      if (timeout_ms >= 0) {
        wait_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (wait_ms < 0) wait_ms = 0;
      }
      const term::KeyEvent ev = decoder_->next(wait_ms);
      if (ev.kind == term::KeyEvent::kNone) return false;
      handle(ev);
      move_to(keyboard);
      if (keyboard.has_key()) return true;
    }
  }

  int input_fd() const override { return STDIN_FILENO; }

  void discard_typed() override {
    std::lock_guard<std::mutex> lock(curses_);
    if (!active_) return;
    for (;;) {
      const term::KeyEvent ev = decoder_->next(0);
      if (ev.kind == term::KeyEvent::kNone) break;
      handle(ev);
    }
    queue_.clear();
  }

  bool colour_display() const override { return palette_ != colours::Palette::kMonochrome; }

  void beep() override {
    std::lock_guard<std::mutex> lock(curses_);
    if (active_) ::beep();
  }

  void shutdown() override {
    stop_display_thread();
    std::lock_guard<std::mutex> lock(curses_);
    if (!active_) return;
    active_ = false;
    curs_set(1);
    endwin();
    forget_terminal();
  }

 private:
  static constexpr uint32_t kUnknownCell = 0xFFFFFFFF;
  // How often the display thread looks at video memory: well within the 50 ms after which a
  // change that has not reached the terminal would be noticed.
  static constexpr std::chrono::milliseconds kDisplayPeriod{20};

  // On a PC the screen shows video memory whatever the program is doing; here the terminal
  // is brought up to date when the program reads keys, and between those times by this
  // thread. It uses curses only while holding curses_, so curses never runs on two threads
  // at once; when the program's thread holds it (drawing or waiting for a key), the screen
  // is being brought up to date anyway and the thread leaves that round out. Video memory
  // is read while the program may be writing it, as a PC's display does: a change made
  // during a drawing is shown by the next one.
  void start_display_thread() {
    display_ = std::thread([this] {
      // Signals from outside (a resize, an end request) go to the program's thread, whose
      // waits they interrupt; a fault in this thread still reaches the crash handler.
      sigset_t outside;
      sigemptyset(&outside);
      for (int sig : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGCHLD, SIGALRM, SIGPIPE, SIGTSTP, SIGCONT})
        sigaddset(&outside, sig);
      pthread_sigmask(SIG_BLOCK, &outside, nullptr);
      std::unique_lock<std::mutex> sleep(stop_mutex_);
      while (!stop_cv_.wait_for(sleep, kDisplayPeriod, [this] { return stopping_; })) {
        std::unique_lock<std::mutex> lock(curses_, std::try_to_lock);
        if (!lock.owns_lock() || !active_ || last_video_ == nullptr) continue;
        follow_terminal_size();
        if (showing_message_) drop_typed_while_message();
        if (!showing_message_ && shown_as_is(*last_video_)) continue;
        present_locked(*last_video_);
      }
    });
  }

  void stop_display_thread() {
    {
      std::lock_guard<std::mutex> lock(stop_mutex_);
      stopping_ = true;
    }
    stop_cv_.notify_all();
    if (display_.joinable() && display_.get_id() != std::this_thread::get_id()) display_.join();
  }

  // A terminal resized while the program does not read keys: its size is taken now (the
  // resize event that curses hands out later redraws once more).
  void follow_terminal_size() {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    if (rows != ws.ws_row || cols != ws.ws_col) redraw_after_resize();
  }

  // Keys typed while the terminal is too small reach no screen the user can see: they are
  // read and dropped. A resize is acted upon; an end request is left to the program's thread.
  void drop_typed_while_message() {
    for (;;) {
      const term::KeyEvent ev = decoder_->next(0);
      if (ev.kind == term::KeyEvent::kNone || ev.kind == term::KeyEvent::kHangup) return;
      if (ev.kind == term::KeyEvent::kResize) redraw_after_resize();
      if (!showing_message_) return;
    }
  }

  // True when video memory, video mode and cursor are what the terminal shows already: one
  // comparison of the page, so that a round with nothing new costs next to nothing.
  bool shown_as_is(const Video& video) const {
    return std::memcmp(video.page(), shown_page_.data(), kPageBytes) == 0 && video.mode() == shown_mode_ &&
           video.cursor_shape() == shown_cursor_shape_ && video.cursor_row() == shown_cursor_[0] &&
           video.cursor_col() == shown_cursor_[1];
  }

  void remember_shown(const Video& video) {
    std::memcpy(shown_page_.data(), video.page(), kPageBytes);
    shown_mode_ = video.mode();
    shown_cursor_shape_ = video.cursor_shape();
    shown_cursor_[0] = video.cursor_row();
    shown_cursor_[1] = video.cursor_col();
  }

  void present_locked(const Video& video) {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    if (rows < kRows || cols < kCols) {
      show_enlarge_message(rows, cols);
      return;
    }
    if (showing_message_) {
      showing_message_ = false;
      werase(stdscr);
      shadow_.assign(kRows * kCols, kUnknownCell);
    }
    remember_shown(video);
    const bool mono = !video.colour();
    bool changed = false;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const uint32_t cell = uint32_t(video.char_at(r, c)) | uint32_t(video.attr_at(r, c)) << 8 |
                              uint32_t(mono) << 16;
        uint32_t& seen = shadow_[r * kCols + c];
        if (seen == cell) continue;
        seen = cell;
        changed = true;
        draw_cell(r, c, uint8_t(cell), uint8_t(cell >> 8), mono);
      }
    const bool visible = video.cursor_visible();
    const int cursor_row = video.cursor_row() % kRows, cursor_col = video.cursor_col() % kCols;
    if (!changed && visible == cursor_shown_ && (!visible || (cursor_row == cursor_at_[0] && cursor_col == cursor_at_[1])))
      return;
    cursor_shown_ = visible;
    cursor_at_[0] = cursor_row;
    cursor_at_[1] = cursor_col;
    if (visible) {
      curs_set(1);
      leaveok(stdscr, FALSE);
      wmove(stdscr, cursor_row, cursor_col);
    } else {
      curs_set(0);
      leaveok(stdscr, TRUE);
    }
    wrefresh(stdscr);
  }

  static void restore_at_exit() {
    if (g_active) g_active->shutdown();
  }

  int pair_for(int fg, int bg) const {
    if (palette_ == colours::Palette::kColours16) return 1 + fg * 8 + bg;
    return (fg ^ 7) * 8 + bg;  // white on black lands on pair 0
  }

  void handle(const term::KeyEvent& ev) {
    switch (ev.kind) {
      case term::KeyEvent::kKey:
        // A key typed while the terminal shows the enlarge message acts on nothing.
        if (!showing_message_) queue_.push_back(ev.keystroke);
        break;
      case term::KeyEvent::kResize: redraw_after_resize(); break;
      case term::KeyEvent::kHangup:
        if (!host_end_requested()) request_host_end(SIGHUP);
        throw HostHangup(host_end_signal());
      case term::KeyEvent::kNone: break;
    }
  }

  void move_to(Keyboard& keyboard) {
    while (!queue_.empty() && keyboard.push(queue_.front())) queue_.pop_front();
  }

  void redraw_after_resize() {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
      resize_term(ws.ws_row, ws.ws_col);
    werase(stdscr);
    clearok(curscr, TRUE);
    shadow_.assign(kRows * kCols, kUnknownCell);
    showing_message_ = false;
    cursor_shown_ = false;
    cursor_at_[0] = cursor_at_[1] = -1;
    if (last_video_) present_locked(*last_video_);
  }

  void show_enlarge_message(int rows, int cols) {
    if (showing_message_) return;
    showing_message_ = true;
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    const int len = int(std::strlen(kEnlargeMessage));
    const int row = rows / 2;
    const int col = cols > len ? (cols - len) / 2 : 0;
    mvwaddnstr(stdscr, row, col, kEnlargeMessage, cols);
    curs_set(0);
    wrefresh(stdscr);
    shadow_.assign(kRows * kCols, kUnknownCell);
  }

  void draw_cell(int row, int col, uint8_t ch, uint8_t attr, bool mono) {
    const colours::CellLook look = colours::look_for(attr, palette_, mono);
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.underline) attrs |= A_UNDERLINE;
    if (look.reverse) attrs |= A_REVERSE;
    if (look.blink) attrs |= A_BLINK;
    const int pair = palette_ == colours::Palette::kMonochrome || mono ? 0 : pair_for(look.fg, look.bg);
    if (look.invisible) ch = ' ';
    if (utf8_) {
      wchar_t text[2] = {wchar_t(cp437::to_unicode(ch)), 0};
      cchar_t cell;
      setcchar(&cell, text, attrs, short(pair), nullptr);
      mvwadd_wch(stdscr, row, col, &cell);
    } else {
      const colours::NarrowGlyph g = colours::narrow_glyph(ch);
      chtype c = g.line_drawing ? NCURSES_ACS(g.line_drawing) : chtype(uint8_t(g.ascii));
      mvwaddch(stdscr, row, col, c | attrs | COLOR_PAIR(pair));
    }
  }

  std::mutex curses_;  // held while curses is used: by one thread at a time
  std::thread display_;
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  SCREEN* screen_ = nullptr;
  bool active_ = true;
  bool cursor_shown_ = false;
  int cursor_at_[2] = {-1, -1};
  // What the last drawing showed, for the display thread's quick look.
  std::vector<uint8_t> shown_page_ = std::vector<uint8_t>(kPageBytes, 0);
  int shown_mode_ = -1;
  uint16_t shown_cursor_shape_ = 0;
  int shown_cursor_[2] = {-1, -1};
  bool utf8_ = false;
  bool showing_message_ = false;
  colours::Palette palette_ = colours::Palette::kMonochrome;
  std::unique_ptr<term::KeyDecoder> decoder_;
  std::deque<uint16_t> queue_;  // keys typed beyond what the BIOS buffer holds
  std::vector<uint32_t> shadow_;  // what each cell shows now: char | attr << 8 | mono << 16
  const Video* last_video_ = nullptr;
};

}  // namespace

std::unique_ptr<Console> make_terminal_console() { return std::make_unique<TerminalConsole>(); }

bool terminal_has_colours() {
  if (g_active) return g_active->colour_display();
  return term::description_has_colours(STDOUT_FILENO);
}

}  // namespace pc
