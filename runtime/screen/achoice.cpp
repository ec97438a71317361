// The list chooser.
#include "runtime/screen/achoice.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/pc.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/dbedit.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/memoedit.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_state.h"
#include "runtime/screen/strtran.h"
#include "runtime/files/lowfile.h"

namespace rt {

namespace {

// Screen limits are rows 0 to 24 and columns 0 to 79. They are also the defaults for an omitted
// bottom and right.
constexpr int kLastRow = 24;
constexpr int kLastCol = 79;

// Key codes the chooser knows.
constexpr int kHome = 1, kRight = 4, kUp = 5, kEnd = 6, kEnter = 13, kPgDn = 3, kPgUp = 18, kLeft = 19;
constexpr int kCtrlEnd = 23, kDown = 24, kEsc = 27, kCtrlHome = 29, kCtrlPgDn = 30, kCtrlPgUp = 31;

// A callback name is put into an expression text, so only a plain name may go there.
bool is_plain_name(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// True when a keystroke is waiting (stuffed or typed), without taking it.
bool key_waiting() { return !screen_state().stuffed.empty() || pc::the().key_ready(); }

class Chooser {
 public:
  Chooser(int top, int left, int bottom, int right, const Value& items, const Value& selectable,
          std::string callback, std::source_location loc)
      : callback_(std::move(callback)), loc_(loc) {
    // The corners are clamped so the window stays on screen and is never inverted. For example,
    // top 30 with bottom 10 gives top 24 and bottom 24, a one-row window.
    top_ = std::clamp(top, 0, kLastRow);
    left_ = std::clamp(left, 0, kLastCol);
    bottom_ = std::clamp(bottom, top_, kLastRow);
    right_ = std::clamp(right, left_, kLastCol);
    height_ = bottom_ - top_ + 1;
    width_ = right_ - left_ + 1;
    if (items.is_array() && items.arr)
      for (const Value& v : *items.arr) {
        if (!v.is_char() || v.str.empty()) break;
        entries_.push_back(v.str);
      }
    // selectable_ gets exactly one flag per entry; step, nearest and paint index it by entry
    // number without further checks.
    for (size_t i = 0; i < entries_.size(); ++i) {
      bool on = true;
      if (selectable.is_logic()) on = selectable.logic;
      else if (selectable.is_array() && selectable.arr && i < selectable.arr->size() && (*selectable.arr)[i].is_logic())
        on = (*selectable.arr)[i].logic;
      selectable_.push_back(on);
    }
  }

  int run() {
    // Starts on the first selectable entry. When none is selectable, or the list is empty, the
    // chooser returns 0 at once; if there is a callback, it is first called with mode 4 on a
    // painted window.
    cur_ = step(-1, +1);
    if (cur_ < 0) {
      cur_ = 0;
      if (has_callback()) {
        paint();
        call(kChooserNoItem);
      }
      return 0;
    }
    for (;;) {
      paint();
      // The idle call is made only when no key is waiting, so typed-ahead keys are handled with no
      // callback between them. The repaint after it shows any move the answer caused.
      if (has_callback() && !key_waiting()) {
        if (auto done = settle(call(kChooserIdle))) return *done;
        paint();
      }
      const int key = inkey(0, loc_);
      if (auto done = act(key)) return *done;
    }
  }

 private:
  bool has_callback() const { return !callback_.empty(); }
  int count() const { return int(entries_.size()); }

  // The next selectable entry from `from` (exclusive) in direction `dir`, or -1.
  int step(int from, int dir) const {
    // Starting at from + dir lets -1 and count() act as ends outside the list: step(-1, +1) is the
    // first selectable entry and step(count(), -1) is the last.
    for (int i = from + dir; i >= 0 && i < count(); i += dir)
      if (selectable_[size_t(i)]) return i;
    return -1;
  }
  // The selectable entry nearest `target`, looking first in direction `dir`.
  int nearest(int target, int dir) const {
    // This is reached only after run() found a selectable entry, so count() is at least 1 and the
    // clamp range is valid.
    target = std::clamp(target, 0, count() - 1);
    if (selectable_[size_t(target)]) return target;
    const int there = step(target, dir);
    return there >= 0 ? there : step(target, -dir);
  }
  void show_current() {
    // Scrolls the window by the least amount that keeps cur_ on it.
    if (cur_ < first_) first_ = cur_;
    if (cur_ >= first_ + height_) first_ = cur_ - height_ + 1;
  }
  void move_to(int index) {
    // A -1 from step or nearest leaves the position unchanged.
    if (index < 0) return;
    cur_ = index;
    show_current();
  }
  // Moves a window up or down, keeping the current entry's row where the list allows.
  void page(int dir) {
    // Example: 30 entries, 10 rows, first_ 15 and PgDn. first_ becomes the clamp of 25 to at most
    // 20, which is 20. The highlight goes from entry 17 to the nearest selectable entry at or
    // after 27.
    first_ = std::clamp(first_ + dir * height_, 0, std::max(0, count() - height_));
    move_to(nearest(cur_ + dir * height_, dir));
  }
  void go_to_letter(int key) {
    // Only codes 20h to FFh search. The search begins after the current entry and wraps round,
    // reaching the current entry last, so repeated presses cycle through the matches.
    if (key < 0x20 || key > 0xFF) return;
    const char wanted = pc::names::upper(char(key));
    for (int n = 1; n <= count(); ++n) {
      const int i = (cur_ + n) % count();
      if (selectable_[size_t(i)] && pc::names::upper(entries_[size_t(i)][0]) == wanted) {
        move_to(i);
        return;
      }
    }
  }

  // Acts on one key; a value when the chooser ends with it.
  std::optional<int> act(int key) {
    // Both flags are computed before any move, so Up or PgUp on the first selectable entry reports
    // the top to the callback instead of moving.
    const bool at_first = step(cur_, -1) < 0;
    const bool at_last = step(cur_, +1) < 0;
    switch (key) {
      case kUp:
      case kPgUp:
        if (at_first) return has_callback() ? settle(call(kChooserTop)) : std::nullopt;
        if (key == kUp) move_to(step(cur_, -1));
        else page(-1);
        return std::nullopt;
      case kDown:
      case kPgDn:
        if (at_last) return has_callback() ? settle(call(kChooserBottom)) : std::nullopt;
        if (key == kDown) move_to(step(cur_, +1));
        else page(+1);
        return std::nullopt;
      case kCtrlPgUp: move_to(step(-1, +1)); return std::nullopt;
      case kCtrlPgDn: move_to(step(count(), -1)); return std::nullopt;
      case kCtrlHome: move_to(nearest(first_, +1)); return std::nullopt;
      // Targets the last row of the window that holds an entry; at the end of the list this is
      // short of a full window.
      case kCtrlEnd: move_to(nearest(std::min(first_ + height_, count()) - 1, -1)); return std::nullopt;
      default: break;
    }
    // With a callback, every key not handled above goes to it, Enter and Esc included.
    if (has_callback()) return settle(call(kChooserKey));
    switch (key) {
      // The chooser reports entries counted from 1.
      case kEnter: return cur_ + 1;
      case kEsc:
      case kLeft:
      case kRight: return 0;
      case kHome: move_to(step(-1, +1)); break;
      case kEnd: move_to(step(count(), -1)); break;
      default: go_to_letter(key); break;
    }
    return std::nullopt;
  }

  // The callback's answer: a value when the chooser ends.
  std::optional<int> settle(int answer) {
    switch (answer) {
      case kChooserContinue: return std::nullopt;
      case kChooserSelect: return cur_ + 1;
      // Goto repeats the letter search with the last key read.
      case kChooserGoto: go_to_letter(last_key()); return std::nullopt;
      default: return 0;  // 0, or anything the chooser does not know, ends without a choice
    }
  }

  int call(ChooserMode mode) {
    // The callback gets the item number counted from 1, or 0 when there are no entries, and the
    // highlight's row within the window counted from 0.
    const int item = count() == 0 ? 0 : cur_ + 1;
    const std::string text = callback_ + "(" + std::to_string(int(mode)) + "," + std::to_string(item) + "," +
                             std::to_string(cur_ - first_) + ")";
    const Value answer = eval_text(text, loc_);
    // An answer that is not a number counts as abort and ends the chooser with 0.
    return answer.is_num() ? int(answer.num) : kChooserAbort;
  }

  void paint() {
    for (int r = 0; r < height_; ++r) {
      const int i = first_ + r;
      std::string text = i < count() ? entries_[size_t(i)] : std::string();
      text.resize(size_t(width_), ' ');
      // A current entry that is not selectable is painted in the standard colour.
      const bool lit = i == cur_ && i < count() && selectable_[size_t(i)];
      write_at(top_ + r, left_, text, lit ? enhanced_attribute() : standard_attribute());
    }
    // Leaves the cursor at the start of the current entry's row.
    set_position(top_ + cur_ - first_, left_, loc_);
  }

  std::string callback_;
  std::source_location loc_;
  int top_ = 0, left_ = 0, bottom_ = 0, right_ = 0, height_ = 1, width_ = 1;
  std::vector<std::string> entries_;
  std::vector<bool> selectable_;
  int cur_ = 0;    // current entry, from 0
  int first_ = 0;  // entry on the window's top row
};

}  // namespace

int ACHOICE(int top, int left, int bottom, int right, const Value& items, const Value& selectable,
            const std::string& callback, std::source_location loc) {
  note_line(loc);
  // A name that cannot be a function's name is no callback: the chooser then works on its own.
  return Chooser(top, left, bottom, right, items, selectable, is_plain_name(callback) ? callback : "", loc).run();
}

void register_achoice_function() {
  register_function("ACHOICE", [](std::vector<Value>& args) {
    // Arguments count from 0 here: 0 to 3 are the corners, 4 the items, 5 the selectable flags and
    // 6 the callback name. A corner that is not a number takes its default.
    auto number = [&](size_t i, int fallback) { return i < args.size() && args[i].is_num() ? int(args[i].num) : fallback; };
    const Value none;
    const Value& items = args.size() > 4 ? args[4] : none;
    // A missing or NIL sixth argument makes every entry selectable.
    const Value selectable = args.size() > 5 && !args[5].is_nil() ? args[5] : Value::boolean(true);
    const std::string callback = args.size() > 6 && args[6].is_char() ? args[6].str : "";
    return Value::number(ACHOICE(number(0, 0), number(1, 0), number(2, kLastRow), number(3, kLastCol), items,
                                 selectable, callback));
  });
}

void register_chooser_functions() {
  register_achoice_function();
  register_dbedit_function();
  register_memo_functions();
  register_strtran_function();
  register_low_file_functions();
}

}  // namespace rt
