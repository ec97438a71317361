/*
 * Runs the PC's text screen and keyboard on the host terminal through curses. The constructor
 * saves the terminal modes, starts curses in raw mode, builds the colour pairs and registers a
 * reset string and restore_at_exit for a crash handler. present redraws only the cells that differ
 * from shadow_. pump passes decoded keys through queue_ into the BIOS keyboard and acts on resizes
 * and hangups. shutdown gives the terminal back once, and g_active lets the static hook and
 * terminal_has_colours reach the live console.
 */
#include "platform/terminal_console.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/colours.h"
#include "platform/cp437.h"
#include "platform/host_signals.h"
#include "platform/keyboard.h"
#include "platform/term_keys.h"
#include "platform/video.h"

namespace pc {

namespace {

class TerminalConsole;
// The console that restore_at_exit shuts down and terminal_has_colours asks. It is set once curses
// is up and is cleared only by that console's destructor.
TerminalConsole* g_active = nullptr;

class TerminalConsole : public Console {
 public:
  TerminalConsole() {
    // The locale is set before newterm so that curses and nl_langinfo see the user's character
    // set. utf8_ then chooses between wide characters and narrow glyphs in draw_cell.
    std::setlocale(LC_ALL, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // Paired with forget_terminal on the failure path below and in shutdown.
    remember_terminal(STDIN_FILENO);
    const char* term = std::getenv("TERM");
    screen_ = newterm(term && *term ? term : "vt100", stdout, stdin);
    if (screen_ == nullptr) {
      forget_terminal();
      throw std::runtime_error("cannot start the terminal (TERM=" + std::string(term ? term : "") + ")");
    }
    set_term(screen_);
    raw();  // Ctrl-C, Ctrl-S, Ctrl-Z and Ctrl-\ arrive as keys, not as signals
    noecho();
    nonl();  // Enter arrives as CR
    intrflush(stdscr, FALSE);
    decoder_ = std::make_unique<term::KeyDecoder>(STDIN_FILENO);
    if (has_colors() && start_color() == OK && COLORS >= 8) {
      // pair_for then numbers pairs 1 to 128 (fg 15 on bg 7 gives 1 + 120 + 7 = 128), so
      // COLOR_PAIRS must exceed 128. Otherwise the eight-colour scheme is used.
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
          // init_pair cannot redefine pair 0. In the eight-colour scheme, pair 0 gets white on
          // black from assume_default_colors.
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
    if (!active_) return;
    last_video_ = &video;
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
    const bool mono = !video.colour();
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        // The key packs char, attribute and mono flag, so a switch to or from mode 7 redraws cells
        // whose bytes are unchanged. kUnknownCell has bits above 16 set, so it never equals a
        // packed cell.
        const uint32_t cell = uint32_t(video.char_at(r, c)) | uint32_t(video.attr_at(r, c)) << 8 |
                              uint32_t(mono) << 16;
        uint32_t& seen = shadow_[r * kCols + c];
        if (seen == cell) continue;
        seen = cell;
        draw_cell(r, c, video.char_at(r, c), video.attr_at(r, c), mono);
      }
    if (video.cursor_visible()) {
      curs_set(1);
      leaveok(stdscr, FALSE);
      wmove(stdscr, video.cursor_row() % kRows, video.cursor_col() % kCols);
    } else {
      curs_set(0);
      leaveok(stdscr, TRUE);
    }
    wrefresh(stdscr);
  }

  bool pump(Keyboard& keyboard, int timeout_ms) override {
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

  bool colour_display() const override { return palette_ != colours::Palette::kMonochrome; }

  void beep() override {
    if (active_) ::beep();
  }

  void shutdown() override {
    if (!active_) return;
    active_ = false;
    curs_set(1);
    endwin();
    forget_terminal();
  }

 private:
  static constexpr uint32_t kUnknownCell = 0xFFFFFFFF;

  static void restore_at_exit() {
    if (g_active) g_active->shutdown();
  }

  int pair_for(int fg, int bg) const {
    if (palette_ == colours::Palette::kColours16) return 1 + fg * 8 + bg;
    // The foreground is flipped with ^ 7 so that fg 7 on bg 0 gives pair 0, the default. For
    // example, fg 0 on bg 1 gives 7 * 8 + 1 = 57.
    return (fg ^ 7) * 8 + bg;  // white on black lands on pair 0
  }

  void handle(const term::KeyEvent& ev) {
    switch (ev.kind) {
      case term::KeyEvent::kKey: queue_.push_back(ev.keystroke); break;
      case term::KeyEvent::kResize: redraw_after_resize(); break;
      case term::KeyEvent::kHangup:
        // The hangup is recorded as an end request first so that host_end_signal has a signal to
        // report; an end already requested keeps its own signal.
        if (!host_end_requested()) request_host_end(SIGHUP);
        throw HostHangup(host_end_signal());
      case term::KeyEvent::kNone: break;
    }
  }

  // Keys stay queued, in typing order, while the BIOS buffer refuses them.
  void move_to(Keyboard& keyboard) {
    while (!queue_.empty() && keyboard.push(queue_.front())) queue_.pop_front();
  }

  void redraw_after_resize() {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
      resize_term(ws.ws_row, ws.ws_col);
    werase(stdscr);
    // clearok on curscr makes the next refresh repaint the whole terminal, and the reset shadow
    // makes present rewrite every cell.
    clearok(curscr, TRUE);
    shadow_.assign(kRows * kCols, kUnknownCell);
    showing_message_ = false;
    // Draws the screen again, or the enlarge message when the new size is still too small.
    if (last_video_) present(*last_video_);
  }

  void show_enlarge_message(int rows, int cols) {
    if (showing_message_) return;
    showing_message_ = true;
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    const int len = int(std::strlen(kEnlargeMessage));
    const int row = rows / 2;
    // For example, 60 columns and the 38-character message give column 11. A narrower terminal
    // starts at 0, and the text is cut at cols.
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
    // Mode 7 or a terminal without colours uses pair 0, leaving the look to bold, underline,
    // reverse and blink.
    const int pair = palette_ == colours::Palette::kMonochrome || mono ? 0 : pair_for(look.fg, look.bg);
    if (look.invisible) ch = ' ';
    if (utf8_) {
      wchar_t text[2] = {wchar_t(cp437::to_unicode(ch)), 0};
      cchar_t cell;
      setcchar(&cell, text, attrs, short(pair), nullptr);
      mvwadd_wch(stdscr, row, col, &cell);
    } else {
      const colours::NarrowGlyph g = colours::narrow_glyph(ch);
      // Without UTF-8, line-drawing bytes use the terminal's alternate character set, and the
      // others use the ASCII character that narrow_glyph picks.
      chtype c = g.line_drawing ? NCURSES_ACS(g.line_drawing) : chtype(uint8_t(g.ascii));
      mvwaddch(stdscr, row, col, c | attrs | COLOR_PAIR(pair));
    }
  }

  SCREEN* screen_ = nullptr;
  bool active_ = true;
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
  // With no running console, the terminal description on standard output is asked, without a
  // curses screen.
  return term::description_has_colours(STDOUT_FILENO);
}

}  // namespace pc
