#include "viewer/text_window.h"

#include <algorithm>
#include <array>

#include "platform/machine/keys.h"
#include "platform/pc.h"
#include "platform/machine/video.h"
#include "viewer/piece.h"

namespace viewer {

namespace {

constexpr int kMaxLineLimit = 255;
constexpr int kCtrlColumns = 16;  // columns moved by Ctrl-Left and Ctrl-Right

enum class Action {
  kNone, kUp, kDown, kPageUp, kPageDown, kFileStart, kFileEnd,
  kLeft, kRight, kWordLeft, kWordRight, kColumnHome, kColumnEnd, kExit, kExitUnknown
};

// Extended keys arrive with character 0 (or E0h from the grey keys) and are known by their
// key code; control characters act exactly like the extended keys beside them.
Action action_of_extended(int code) {
  switch (code) {
    case 5: return Action::kUp;
    case 24: return Action::kDown;
    case 18: return Action::kPageUp;
    case 3: return Action::kPageDown;
    case 31: return Action::kFileStart;
    case 30: return Action::kFileEnd;
    case 19: return Action::kLeft;
    case 4: return Action::kRight;
    case 26: return Action::kWordLeft;
    case 2: return Action::kWordRight;
    case 1: return Action::kColumnHome;
    case 6: return Action::kColumnEnd;
    default: return Action::kExitUnknown;
  }
}

Action action_of_character(uint8_t ch, const std::string& exit_keys) {
  if (ch == 0x0D || ch == 0x1B) return Action::kExit;
  if (exit_keys.find(char(ch)) != std::string::npos) return Action::kExit;
  switch (ch) {
    case 0x05: return Action::kUp;         // Ctrl-E
    case 0x18: return Action::kDown;       // Ctrl-X
    case 0x12: return Action::kPageUp;     // Ctrl-R
    case 0x03: return Action::kPageDown;   // Ctrl-C
    case 0x13: return Action::kLeft;       // Ctrl-S
    case 0x04: return Action::kRight;      // Ctrl-D
    case 0x01: return Action::kWordLeft;   // Ctrl-A
    case 0x06: return Action::kWordRight;  // Ctrl-F
    default: return Action::kNone;
  }
}

bool is_extended(uint16_t keystroke) {
  const uint8_t ch = uint8_t(keystroke & 0xFF);
  return ch == 0 || (ch == 0xE0 && (keystroke >> 8) != 0);
}

class TextWindow {
 public:
  TextWindow(TextFile& file, const WindowSettings& s)
      : piece_(file), s_(s), height_(s.bottom - s.top + 1), width_(s.right - s.left + 1),
        limit_(std::clamp(s.line_limit, 1, kMaxLineLimit)), step_(std::max(s.column_step, 1)),
        bar_row_(s.top) {
    show_from(0);
  }

  std::string run() {
    // The bar starts on its line as if Down had been pressed; once nothing moves any more the
    // rest of the presses would change nothing either.
    for (int i = 1; i < s_.start_line; ++i)
      if (!down()) break;
    paint_window(s_.text_attr);
    for (;;) {
      if (redraw_) draw();
      redraw_ = false;
      if (!s_.no_bar) paint_row(bar_row_, s_.bar_attr);
      video().set_cursor(bar_row_, s_.left);
      const uint16_t keystroke = pc::the().read_key();
      paint_row(bar_row_, s_.text_attr);
      const Action action = is_extended(keystroke)
                                ? action_of_extended(pc::keys::inkey_code(keystroke))
                                : action_of_character(uint8_t(keystroke & 0xFF), s_.exit_keys);
      if (action == Action::kExitUnknown) return "";
      if (action == Action::kExit) return std::string(1, char(keystroke & 0xFF));
      act(action);
    }
  }

 private:
  static pc::Video& video() { return pc::the().video(); }

  int64_t end() const { return starts_[size_t(shown_)]; }
  // The column offset stays between 1 and line limit - window width.
  int max_column() const { return std::max(1, limit_ - width_); }

  // The shown text runs from the line at `top` for up to one window height of lines.
  void show_from(int64_t top) {
    starts_[0] = top;
    shown_ = 0;
    while (shown_ < height_) {
      const int64_t next = next_line(end());
      if (next < 0) break;
      starts_[size_t(++shown_)] = next;
    }
  }

  int64_t next_line(int64_t start) {
    if (start == known_end_) return -1;
    const int64_t next = piece_.next_line(start);
    if (next < 0) known_end_ = start;
    return next;
  }

  // One line forward: the line after the last shown one becomes shown. At the end of the
  // text nothing moves.
  bool scroll_forward() {
    const int64_t next = next_line(end());
    if (next < 0) return false;
    if (shown_ < height_) {
      starts_[size_t(++shown_)] = next;
    } else {
      std::move(starts_.begin() + 1, starts_.begin() + shown_ + 1, starts_.begin());
      starts_[size_t(shown_)] = next;
    }
    redraw_ = true;
    return true;
  }

  // One line back: the line before the top line becomes the top line. At the beginning of
  // the file nothing moves.
  bool scroll_back() {
    if (starts_[0] <= 0) return false;
    const int64_t previous = piece_.previous_line(starts_[0]);
    if (shown_ < height_) ++shown_;
    std::move_backward(starts_.begin(), starts_.begin() + shown_, starts_.begin() + shown_ + 1);
    starts_[0] = previous;
    redraw_ = true;
    return true;
  }

  bool down() {
    if (s_.no_bar) bar_row_ = s_.bottom;
    if (bar_row_ < s_.bottom) {
      ++bar_row_;
      return true;
    }
    return scroll_forward();
  }

  void up() {
    if (s_.no_bar) bar_row_ = s_.top;
    if (bar_row_ > s_.top)
      --bar_row_;
    else
      scroll_back();
  }

  void set_column(int column) {
    column = std::clamp(column, 1, max_column());
    if (column != column_) redraw_ = true;
    column_ = column;
  }

  void to_file_start() {
    show_from(0);
    bar_row_ = s_.top;
    column_ = 1;
    redraw_ = true;
  }

  // The last page: the last lines of the text fill the window (a text shorter than the window
  // shows from its beginning).
  void to_file_end() {
    const int64_t text_end = piece_.text_end();
    known_end_ = text_end;
    int64_t top = text_end;
    for (int i = 0; i < height_ && top > 0; ++i) top = piece_.previous_line(top);
    show_from(top);
    bar_row_ = s_.bottom;
    column_ = 1;
    redraw_ = true;
  }

  void act(Action action) {
    switch (action) {
      case Action::kUp: up(); break;
      case Action::kDown: down(); break;
      case Action::kPageUp:
        for (int i = 0; i < height_ && scroll_back(); ++i) {}
        break;
      case Action::kPageDown:
        for (int i = 0; i < height_ && scroll_forward(); ++i) {}
        break;
      case Action::kFileStart: to_file_start(); break;
      case Action::kFileEnd: to_file_end(); break;
      case Action::kLeft: set_column(column_ - step_); break;
      case Action::kRight: set_column(column_ + step_); break;
      case Action::kWordLeft: set_column(column_ - kCtrlColumns); break;
      case Action::kWordRight: set_column(column_ + kCtrlColumns); break;
      case Action::kColumnHome: set_column(1); break;
      case Action::kColumnEnd: set_column(limit_ - width_); break;
      default: break;
    }
  }

  void paint_row(int row, uint8_t attr) {
    uint8_t* cell = video().page() + (row * pc::kCols + s_.left) * 2;
    for (int c = 0; c < width_; ++c) cell[c * 2 + 1] = attr;
  }

  void paint_window(uint8_t attr) {
    for (int row = s_.top; row <= s_.bottom; ++row) paint_row(row, attr);
  }

  // Each window row gets its line's characters from the column offset on, cut at the line
  // limit and padded with blanks; rows after the last line are blank. Attributes stay as painted.
  void draw() {
    std::array<uint8_t, kMaxLineLimit + pc::kCols> line{};
    for (int i = 0; i < height_; ++i) {
      line.fill(' ');
      if (i < shown_) {
        int64_t at = starts_[size_t(i)];
        for (int n = 0; n < limit_; ++n, ++at) {
          const int b = piece_.byte_at(at);
          if (b < 0 || b == kCR) break;
          line[size_t(n)] = uint8_t(b);
        }
      }
      uint8_t* cell = video().page() + ((s_.top + i) * pc::kCols + s_.left) * 2;
      for (int c = 0; c < width_; ++c) cell[c * 2] = line[size_t(column_ - 1 + c)];
    }
  }

  Piece piece_;
  const WindowSettings& s_;
  const int height_;
  const int width_;
  const int limit_;
  const int step_;
  // Starts of the shown lines; the entry after the last shown line is where the shown text ends.
  std::array<int64_t, pc::kRows + 1> starts_{};
  int shown_ = 0;
  int bar_row_;
  int column_ = 1;
  bool redraw_ = true;
  int64_t known_end_ = -1;  // a line start known to have no complete line after it
};

bool on_screen(const WindowSettings& s) {
  return s.top >= 0 && s.top <= s.bottom && s.bottom < pc::kRows && s.left >= 0 && s.left <= s.right &&
         s.right < pc::kCols;
}

}  // namespace

std::string run_text_window(TextFile& file, const WindowSettings& settings) {
  if (!on_screen(settings)) return "";
  TextWindow window(file, settings);
  return window.run();
}

}  // namespace viewer
