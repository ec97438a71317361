// The read-only memo window.
#include "runtime/screen/memoedit.h"

#include <algorithm>
#include <vector>

#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/memoline.h"
#include "runtime/screen/screen.h"

namespace rt {

namespace {

// The memo window is cut back onto rows 0 to 24 and columns 0 to 79.
constexpr int kLastRow = 24;
constexpr int kLastCol = 79;
constexpr int kTabSize = 4;

// Key codes the window acts on.
constexpr int kUp = 5, kDown = 24, kPgUp = 18, kPgDn = 3, kCtrlPgUp = 31, kCtrlPgDn = 30;
constexpr int kEsc = 27, kCtrlW = 23;

// Bottom and right are clamped to at least top and left, so the window is never empty. For
// example, top 30 and bottom 10 give top 24 and bottom 24: one row.
void clamp_window(int& top, int& left, int& bottom, int& right) {
  top = std::clamp(top, 0, kLastRow);
  left = std::clamp(left, 0, kLastCol);
  bottom = std::clamp(bottom, top, kLastRow);
  right = std::clamp(right, left, kLastCol);
}

// Each window row shows one line from index `first` on. Rows past the last line are blank, and
// every line is cut or padded to exactly `width` so that the previous screen never shows through.
// The cursor is left at the window's top-left corner.
void paint(const std::vector<std::string>& lines, int first, int top, int left, int bottom, int width) {
  const uint8_t attr = standard_attribute();
  for (int r = top; r <= bottom; ++r) {
    const size_t i = size_t(first + (r - top));
    std::string text = i < lines.size() ? lines[i] : std::string();
    text.resize(size_t(width), ' ');
    write_at(r, left, text, attr);
  }
  set_position(top, left);
}

// A missing or non-numeric argument gives the fallback. A fractional number is truncated by the
// int conversion.
int number_arg(const std::vector<Value>& args, size_t i, int fallback) {
  return i < args.size() && args[i].is_num() ? int(args[i].num) : fallback;
}

}  // namespace

// The `editing` flag is ignored. The loop repaints after every key and leaves only through Esc or
// Ctrl-W.
std::string MEMOEDIT(const std::string& text, int top, int left, int bottom, int right, bool /*editing*/,
                     std::source_location loc) {
  note_line(loc);
  clamp_window(top, left, bottom, right);
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  // A window narrower than the narrowest memo line still shows the text, cut at its edge.
  const std::vector<std::string> lines = memo_lines(text, MemoLayout{std::max(width, 5), kTabSize, true});
  // This is the highest first line that still fills the window. For example, 30 lines in a 10-row
  // window give 20. A text shorter than the window gives 0, so scrolling does nothing.
  const int last_first = std::max(0, int(lines.size()) - height);

  int first = 0;
  for (;;) {
    paint(lines, first, top, left, bottom, width);
    const int key = inkey(0, loc);
    switch (key) {
      case kUp: first = std::max(0, first - 1); break;
      case kDown: first = std::min(last_first, first + 1); break;
      case kPgUp: first = std::max(0, first - height); break;
      case kPgDn: first = std::min(last_first, first + height); break;
      case kCtrlPgUp: first = 0; break;
      case kCtrlPgDn: first = last_first; break;
      case kEsc:
      // The text is returned exactly as it came in; nothing in the window changes it.
      case kCtrlW: return text;
      default: break;
    }
  }
}

void register_memo_functions() {
  register_function("MEMOLINE", [](std::vector<Value>& args) {
    const std::string text = !args.empty() && args[0].is_char() ? args[0].str : "";
    const bool wrap = args.size() > 4 && args[4].is_logic() ? args[4].logic : true;
    return Value::chr(MEMOLINE(text, number_arg(args, 1, 79), number_arg(args, 2, 1), number_arg(args, 3, 4), wrap));
  });
  register_function("MEMOEDIT", [](std::vector<Value>& args) {
    const std::string text = !args.empty() && args[0].is_char() ? args[0].str : "";
    // The default corners cover the whole 25 by 80 screen.
    return Value::chr(MEMOEDIT(text, number_arg(args, 1, 0), number_arg(args, 2, 0), number_arg(args, 3, kLastRow),
                               number_arg(args, 4, kLastCol)));
  });
}

}  // namespace rt
