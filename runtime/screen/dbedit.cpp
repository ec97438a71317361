// The table browser.
#include "runtime/screen/dbedit.h"

#include <algorithm>
#include <vector>

#include "platform/dos/dos_names.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen.h"
#include "runtime/tables/workarea.h"

namespace rt {

namespace {

// Screen limits, which are also the defaults for an omitted bottom and right.
constexpr int kLastRow = 24;
constexpr int kLastCol = 79;

// Key codes the browser knows.
constexpr int kHome = 1, kCtrlRight = 2, kPgDn = 3, kRight = 4, kUp = 5, kEnd = 6, kEnter = 13, kPgUp = 18;
constexpr int kLeft = 19, kDown = 24, kCtrlLeft = 26, kEsc = 27, kCtrlHome = 29, kCtrlPgDn = 30, kCtrlPgUp = 31;

// What a memo column shows instead of its contents; memo fields are never evaluated.
constexpr char kMemoText[] = "  <Memo>  ";
constexpr char kColumnGap[] = " \xB3 ";         // blank, single vertical line, blank
constexpr char kHeadingJoint[] = "\xCD\xD1\xCD";  // double line with a joint under the border
constexpr uint8_t kHeadingLine = 0xCD;
constexpr int kGapWidth = 3;

struct Column {
  std::string text;  // expression text
  PreparedPtr expr;
  std::string heading;
  bool memo = false;
  int width = 0;
};

// Trims blanks and upper-cases the text, so a column text such as " name " can be looked up as a
// field.
std::string upper_trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  std::string t = s.substr(b, s.find_last_not_of(' ') - b + 1);
  return pc::names::upper(t);
}

class Browser {
 public:
  Browser(WorkArea& area, int top, int left, int bottom, int right, std::source_location loc)
      : area_(area), loc_(loc) {
    top_ = std::clamp(top, 0, kLastRow);
    left_ = std::clamp(left, 0, kLastCol);
    bottom_ = std::clamp(bottom, top_, kLastRow);
    right_ = std::clamp(right, left_, kLastCol);
    width_ = right_ - left_ + 1;
    // Row top_ holds the headings and the next row the line under them, so data starts two rows
    // down. A window of one or two rows has no data rows.
    data_top_ = top_ + 2;
    data_rows_ = std::max(0, bottom_ - data_top_ + 1);
  }

  void add_column(const std::string& text, const std::string& heading) {
    Column c;
    c.text = text;
    c.heading = heading;
    // A column whose text names a memo field shows kMemoText. Every other column is prepared once
    // as an expression and evaluated for each record.
    const int field = area_.field_index(upper_trimmed(text));
    c.memo = field >= 0 && area_.field(field).type == 'M';
    if (!c.memo) c.expr = prepare(text, loc_);
    columns_.push_back(std::move(c));
  }

  void run() {
    // The browse starts on the current record, or on the top record when at end of file. A table
    // still at end after that is empty, and then only Enter and Esc do anything.
    if (area_.eof()) area_.go_top();
    empty_ = area_.eof();
    // Widths come from the values of the record the browse starts on (blank values of the
    // fields' widths when there is none).
    for (Column& c : columns_) c.width = std::max(int(c.heading.size()), int(cell(c).size()));
    if (!empty_) place(area_.recno(), 0);
    for (;;) {
      paint();
      const int key = inkey(0, loc_);
      if (key == kEnter || key == kEsc) break;
      if (!empty_) act(key);
    }
    if (!empty_) area_.go_to(current_);
  }

 private:
  // The display form of a column for the area's current record.
  std::string cell(const Column& c) {
    if (c.memo) return kMemoText;
    // A column with no prepared expression shows as empty.
    if (!c.expr) return "";
    return display(evaluate(*c.expr, loc_));
  }

  // Makes `recno` current on window row `row`, or as near the top as the records before it allow.
  void place(uint32_t recno, int row) {
    area_.go_to(recno);
    int above = 0;
    // Example: for row 5 with only two records before recno, the walk stops at the beginning, so
    // top_record_ is the first record and row_ becomes 2.
    while (above < row) {
      area_.skip(-1);
      if (area_.bof()) break;
      ++above;
    }
    top_record_ = area_.recno();
    row_ = above;
    current_ = recno;
    area_.go_to(recno);
  }

  // Moves `count` visible records from the current one (negative: back); stops at the ends.
  // Returns the record reached, or 0 when there was none to move to.
  uint32_t move(long count) {
    area_.go_to(current_);
    uint32_t reached = 0;
    // A step that meets either end stops the walk, and `reached` keeps the last record actually
    // reached. So PgDn near the end lands on the last record, and a first step off the end yields
    // 0.
    for (long i = 0; i < std::labs(count); ++i) {
      area_.skip(count > 0 ? 1 : -1);
      if (area_.eof() || area_.bof()) break;
      reached = area_.recno();
    }
    return reached;
  }

  void act(int key) {
    const int last_row = std::max(0, data_rows_ - 1);
    switch (key) {
      case kUp:
        // The row follows the move but stays within the data rows. When move() returns 0 the key
        // does nothing.
        if (uint32_t r = move(-1)) place(r, std::max(0, row_ - 1));
        break;
      case kDown:
        if (uint32_t r = move(1)) place(r, std::min(last_row, row_ + 1));
        break;
      case kPgUp:
        // Paging moves a window's worth of records and keeps the highlight on the same row where
        // place() allows.
        if (uint32_t r = move(-std::max(1, data_rows_))) place(r, row_);
        break;
      case kPgDn:
        if (uint32_t r = move(std::max(1, data_rows_))) place(r, row_);
        break;
      case kCtrlPgUp:
        area_.go_top();
        place(area_.recno(), 0);
        break;
      case kCtrlPgDn:
        area_.go_bottom();
        place(area_.recno(), last_row);
        break;
      case kCtrlHome: place(top_record_, 0); break;
      case kLeft: column_ = std::max(0, column_ - 1); break;
      case kRight: column_ = std::min(int(columns_.size()) - 1, column_ + 1); break;
      case kHome: column_ = 0; break;
      case kEnd: column_ = int(columns_.size()) - 1; break;
      case kCtrlLeft:
        if (first_column_ > 0) --first_column_;
        // Ctrl-Left and Ctrl-Right scroll the columns by one and pull the current column back into
        // view.
        column_ = std::min(column_, last_visible_column());
        break;
      case kCtrlRight:
        if (last_visible_column() < int(columns_.size()) - 1) ++first_column_;
        column_ = std::max(column_, first_column_);
        break;
      default: break;
    }
    area_.go_to(current_);
  }

  // The last column that fits wholly in the window from first_column_ (at least that one).
  int last_visible_column() const {
    // Example: a window 40 wide with columns 10, 20 and 15 wide. used is 10, then 33, then 51,
    // which passes 40, so the last column is the second. A first column wider than the window
    // still counts.
    int used = 0, last = first_column_;
    for (int i = first_column_; i < int(columns_.size()); ++i) {
      used += (i > first_column_ ? kGapWidth : 0) + columns_[size_t(i)].width;
      if (used > width_ && i > first_column_) break;
      last = i;
    }
    return last;
  }

  void show_current_column() {
    // The clamp keeps column_ at 0 when there are no columns. Otherwise the window scrolls right
    // one column at a time until column_ fits.
    column_ = std::clamp(column_, 0, std::max(0, int(columns_.size()) - 1));
    if (column_ < first_column_) first_column_ = column_;
    while (column_ > last_visible_column()) ++first_column_;
  }

  // One screen row: the visible columns' texts joined by `gap`, cut and padded to the window;
  // the current column in the enhanced colour when `lit`.
  void paint_row(int screen_row, const std::vector<std::string>& texts, const std::string& gap, char pad, bool lit) {
    const int last = last_visible_column();
    int col = left_;
    // Each piece is cut at the window's right edge and advances col; pieces that start past the
    // edge are dropped.
    auto put = [&](std::string s, uint8_t attr) {
      const int room = right_ - col + 1;
      if (room <= 0) return;
      if (int(s.size()) > room) s.resize(size_t(room));
      write_at(screen_row, col, s, attr);
      col += int(s.size());
    };
    for (int i = first_column_; i <= last && i < int(columns_.size()); ++i) {
      if (i > first_column_) put(gap, standard_attribute());
      std::string text = texts[size_t(i)];
      text.resize(size_t(columns_[size_t(i)].width), pad);
      put(text, lit && i == column_ ? enhanced_attribute() : standard_attribute());
    }
    // Blanks the rest of the row so text from an earlier, wider layout does not remain.
    if (col <= right_) put(std::string(size_t(right_ - col + 1), ' '), standard_attribute());
  }

  void paint() {
    show_current_column();
    std::vector<std::string> headings, lines;
    for (const Column& c : columns_) {
      headings.push_back(c.heading);
      lines.emplace_back();
    }
    paint_row(top_, headings, kColumnGap, ' ', false);
    // The second row fills with kHeadingLine and places kHeadingJoint under each gap. It is
    // skipped when the window has a single row.
    if (top_ + 1 <= bottom_) paint_row(top_ + 1, lines, kHeadingJoint, char(kHeadingLine), false);

    int cursor_row = data_top_, cursor_col = left_;
    int row = 0;
    if (!empty_) {
      area_.go_to(top_record_);
      // Rows are drawn from top_record_ until the data rows or the records run out. The row
      // holding current_ is lit and gets the cursor.
      for (; row < data_rows_ && !area_.eof(); ++row) {
        std::vector<std::string> texts;
        for (const Column& c : columns_) texts.push_back(cell(c));
        const bool current = area_.recno() == current_;
        paint_row(data_top_ + row, texts, kColumnGap, ' ', current);
        if (current) cursor_row = data_top_ + row;
        area_.skip(1);
      }
      area_.go_to(current_);
    }
    for (; row < data_rows_; ++row) write_at(data_top_ + row, left_, std::string(size_t(width_), ' '), standard_attribute());
    // The cursor column is the sum of the widths and gaps of the visible columns before the
    // current one, held at the right edge.
    for (int i = first_column_; i < column_; ++i) cursor_col += columns_[size_t(i)].width + kGapWidth;
    set_position(cursor_row, std::min(cursor_col, right_), loc_);
  }

  WorkArea& area_;
  std::source_location loc_;
  int top_ = 0, left_ = 0, bottom_ = 0, right_ = 0, width_ = 1, data_top_ = 0, data_rows_ = 0;
  std::vector<Column> columns_;
  bool empty_ = false;
  uint32_t top_record_ = 0, current_ = 0;
  int row_ = 0, column_ = 0, first_column_ = 0;
};

}  // namespace

bool DBEDIT(int top, int left, int bottom, int right, const Value& columns, const std::string& /*user_function*/,
            const Value& /*pictures*/, const Value& headings, std::source_location loc) {
  note_line(loc);
  WorkArea& area = current_area();
  // Without an open table nothing is shown and false is returned.
  if (!area.require_table()) return false;
  Browser browser(area, top, left, bottom, right, loc);
  // A heading comes from the headings array when that element is a character value; otherwise the
  // column text itself is used.
  auto heading = [&](size_t i, const std::string& fallback) {
    if (headings.is_array() && headings.arr && i < headings.arr->size() && (*headings.arr)[i].is_char())
      return (*headings.arr)[i].str;
    return fallback;
  };
  if (columns.is_array() && columns.arr) {
    for (size_t i = 0; i < columns.arr->size(); ++i) {
      const Value& c = (*columns.arr)[i];
      // Columns stop at the first element that is not a non-empty character value. Without a
      // column array, every field becomes a column, in field order.
      if (!c.is_char() || c.str.empty()) break;
      browser.add_column(c.str, heading(i, c.str));
    }
  } else {
    for (int i = 0; i < area.field_count(); ++i)
      browser.add_column(area.field(i).name, heading(size_t(i), area.field(i).name));
  }
  browser.run();
  return true;
}

void register_dbedit_function() {
  register_function("DBEDIT", [](std::vector<Value>& args) {
    // Arguments: 0 to 3 are the corners, 4 the columns, 5 the user function name, 6 the pictures
    // and 7 the headings. Missing ones are NIL.
    auto number = [&](size_t i, int fallback) { return i < args.size() && args[i].is_num() ? int(args[i].num) : fallback; };
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : Value(); };
    const std::string user_function = args.size() > 5 && args[5].is_char() ? args[5].str : "";
    return Value::boolean(DBEDIT(number(0, 0), number(1, 0), number(2, kLastRow), number(3, kLastCol), arg(4),
                                 user_function, arg(6), arg(7)));
  });
}

}  // namespace rt
