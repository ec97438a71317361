// Breaking memo texts into lines (see memoline.h for the rules).
#include "runtime/screen/memoline.h"

namespace rt {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr unsigned char kSoftCR = 0x8D;

// Builds one line at a time. `cur` holds the line so far with tabs expanded; the last blank or
// tab in it is remembered as the span [brk_start, brk_end) so that a wrap can cut there.
class LineBreaker {
 public:
  LineBreaker(const MemoLayout& layout, int max_lines) : layout_(layout), max_lines_(max_lines) {}

  bool full() const { return max_lines_ >= 0 && int(lines_.size()) >= max_lines_; }

  // A printable byte, or a blank standing for a soft line break, or a tab.
  void put(char c) {
    const bool is_tab = c == '\t';
    const bool is_blank = is_tab || c == ' ';
    const size_t col = cur_.size();
    const size_t end = is_tab ? (col / layout_.tab_size + 1) * layout_.tab_size : col + 1;
    if (end > size_t(layout_.width)) {
      if (!layout_.wrap) {
        // Without wrap the line is cut where the width ends; a tab there is dropped.
        end_line(cur_);
        if (!is_tab) put(c);
        return;
      }
      if (is_blank) {
        // The blank that would pass the width is where the line ends; it is dropped.
        end_line(cur_);
        return;
      }
      if (has_brk_) {
        std::string rest = cur_.substr(brk_end_);
        cur_.resize(brk_start_);
        end_line(cur_);
        cur_ = std::move(rest);  // after the last blank, so it holds no tab and no break
      } else {
        end_line(cur_);  // a word longer than the width is broken at the width
      }
      cur_.push_back(c);
      return;
    }
    if (is_blank) {
      has_brk_ = true;
      brk_start_ = col;
      brk_end_ = end;
    }
    cur_.append(end - col, is_tab ? ' ' : c);
  }

  // A hard line break: the line ends even when empty.
  void hard_break() { end_line(cur_); }

  std::vector<std::string> finish() {
    if (!cur_.empty() && !full()) lines_.push_back(std::move(cur_));
    return std::move(lines_);
  }

 private:
  void end_line(std::string& line) {
    if (!full()) lines_.push_back(line);
    line.clear();
    has_brk_ = false;
  }

  MemoLayout layout_;
  int max_lines_;
  std::vector<std::string> lines_;
  std::string cur_;
  bool has_brk_ = false;
  size_t brk_start_ = 0, brk_end_ = 0;
};

}  // namespace

bool normalise_memo_layout(MemoLayout& layout) {
  if (layout.width < 5 || layout.width > 254) return false;
  if (layout.tab_size < 3) layout.tab_size = 2;
  if (layout.tab_size >= layout.width) layout.tab_size = layout.width - 1;
  return true;
}

std::vector<std::string> memo_lines(std::string_view text, MemoLayout layout, int max_lines) {
  if (!normalise_memo_layout(layout) || max_lines == 0) return {};
  LineBreaker breaker(layout, max_lines);
  for (size_t i = 0; i < text.size() && !breaker.full(); ++i) {
    const char c = text[i];
    const bool lf_follows = i + 1 < text.size() && text[i + 1] == kLF;
    if (c == kCR) {
      breaker.hard_break();
      if (lf_follows) ++i;
    } else if (static_cast<unsigned char>(c) == kSoftCR && lf_follows) {
      breaker.put(' ');
      ++i;
    } else {
      breaker.put(c);
    }
  }
  return breaker.finish();
}

std::string MEMOLINE(std::string_view text, int width, int line, int tab_size, bool wrap) {
  if (line < 1) return "";
  MemoLayout layout{width, tab_size, wrap};
  std::vector<std::string> lines = memo_lines(text, layout, line);
  if (int(lines.size()) < line) return "";
  std::string out = std::move(lines[size_t(line) - 1]);
  out.resize(size_t(width), ' ');
  return out;
}

}  // namespace rt
