/*
 * Positioned screen output: clearing, frames and boxes, SAY text with pictures, the cursor, and
 * saving or restoring the whole video page. The int overloads cut coordinates back onto the
 * screen, through cut_row and cut_col or clamp_rectangle. The Value overloads first turn their
 * arguments into ints with coordinates(), which raises "type mismatch", and then call the int
 * overloads. The cursor is kept both in ScreenState and in the video cursor. move_cursor stores a
 * column that may be 80, while the video cursor stops at the last column. Most public calls begin
 * with note_line(loc).
 */
#include "runtime/screen/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/dos_names.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen_state.h"

namespace rt {

namespace {

constexpr int kLastRow = pc::kRows - 1;
constexpr int kLastCol = pc::kCols - 1;

pc::Video& video() { return pc::the().video(); }

// Bounds are inclusive; a range with top > bottom or left > right draws nothing.
void fill(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) video().put(r, c, ch, attr);
}

// Cuts a rectangle back onto the screen; false when nothing of it is left to draw.
bool clamp_rectangle(int& top, int& left, int& bottom, int& right) {
  // A corner off the screen is reset to a screen edge, not moved to the nearest edge. A top of 30
  // becomes 0, while a bottom of 30 becomes the last row. The result is false only when top ends
  // up below bottom or left right of right, for example top 10 and bottom 5.
  if (top < 0 || top > kLastRow) top = 0;
  if (left < 0 || left > kLastCol) left = 0;
  if (bottom < 0 || bottom > kLastRow) bottom = kLastRow;
  if (right < 0 || right > kLastCol) right = kLastCol;
  return top <= bottom && left <= right;
}

// Draws a frame from eight characters (top-left, top, top-right, right, bottom-right, bottom,
// bottom-left, left); `filler` >= 0 fills the inside. A frame one row high is a line of the
// top character, one column wide a line of the left character.
void draw_frame(int top, int left, int bottom, int right, const uint8_t* chars, int filler) {
  if (!clamp_rectangle(top, left, bottom, right)) return;
  const uint8_t attr = standard_attribute();
  if (top == bottom) {
    fill(top, left, top, right, chars[1], attr);
    return;
  }
  if (left == right) {
    fill(top, left, bottom, left, chars[7], attr);
    return;
  }
  // When the frame is only two columns wide, the horizontal fills between the corners are empty
  // ranges and only the corners are drawn.
  video().put(top, left, chars[0], attr);
  fill(top, left + 1, top, right - 1, chars[1], attr);
  video().put(top, right, chars[2], attr);
  for (int r = top + 1; r < bottom; ++r) {
    video().put(r, left, chars[7], attr);
    video().put(r, right, chars[3], attr);
    if (filler >= 0) fill(r, left + 1, r, right - 1, uint8_t(filler), attr);
  }
  video().put(bottom, left, chars[6], attr);
  fill(bottom, left + 1, bottom, right - 1, chars[5], attr);
  video().put(bottom, right, chars[4], attr);
}

// Writes text from row, col onwards, going on at column 0 of the next row (and after the last
// row at row 0). Returns the position after the last character: the column can be 80.
void write_wrapping(int& row, int& col, std::string_view text, uint8_t attr) {
  for (unsigned char ch : text) {
    // The wrap is checked before each character, not after it. So after the last character the
    // column can stay at 80 on the same row.
    if (col > kLastCol) {
      col = 0;
      row = row >= kLastRow ? 0 : row + 1;
    }
    video().put(row, col, ch, attr);
    ++col;
  }
}

// Coordinates of positioned output are cut back onto the screen.
int cut_row(int row) { return row < 0 ? 0 : std::min(row, kLastRow); }
int cut_col(int col) { return col < 0 ? 0 : std::min(col, kLastCol); }

// A leading "@" group with "!" capitalises the whole text, and the template is what follows the
// first blank. The text is then padded or cut to the template's length, and each "!" position is
// capitalised. For example, "abc" with template "!X" gives "Ab".
std::string apply_say_picture(std::string text, std::string_view picture) {
  if (picture.empty()) return text;
  if (picture[0] == '@') {
    size_t end = picture.find(' ');
    bool upper_all = picture.substr(0, end).find('!') != std::string_view::npos;
    if (upper_all)
      text = pc::names::upper(text);
    picture = end == std::string_view::npos ? std::string_view() : picture.substr(end + 1);
    if (picture.empty()) return text;
  }
  text.resize(picture.size(), ' ');
  for (size_t i = 0; i < picture.size(); ++i)
    if (picture[i] == '!') text[i] = pc::names::upper(text[i]);
  return text;
}

// A coordinate given as a value; false (after raising "type mismatch") when it is no number.
bool coordinate(const Value& v, int& out) {
  if (!v.is_num()) return false;
  double n = v.num;
  // Very large values are clamped before the int conversion so that it cannot overflow. The two
  // clamp results both lie off the screen and are cut back later.
  out = n < -1e6 ? -1 : n > 1e6 ? 1000000 : int(n);
  return true;
}

// Conversion stops at the first value that is not a number, leaving later outputs unset; every
// caller returns at once on false.
bool coordinates(std::initializer_list<std::pair<const Value*, int*>> list) {
  for (auto& [value, out] : list)
    if (!coordinate(*value, *out)) {
      raise_misc("type mismatch");
      return false;
    }
  return true;
}

// Eight characters each, in the order that draw_frame expects.
constexpr uint8_t kSingleFrame[8] = {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3};
constexpr uint8_t kDoubleFrame[8] = {0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA};

}  // namespace

void sync_cursor() {
  ScreenState& s = screen_state();
  // After writing into the last column, the stored column is 80 while the video cursor is at 79.
  // Comparing with the capped column treats that as in step and keeps the 80. Any other difference
  // means the cursor was moved elsewhere, so the stored position takes the video cursor's.
  if (video().cursor_row() != s.cursor_row || video().cursor_col() != std::min(s.cursor_col, kLastCol)) {
    s.cursor_row = video().cursor_row();
    s.cursor_col = video().cursor_col();
  }
}

void move_cursor(int row, int col) {
  ScreenState& s = screen_state();
  s.cursor_row = row;
  s.cursor_col = col;
  video().set_cursor(row, std::min(col, kLastCol));
}

// Clearing the screen also drops the pending input fields.
void clear_screen(Loc loc) {
  note_line(loc);
  check_break();
  fill(0, 0, kLastRow, kLastCol, ' ', standard_attribute());
  move_cursor(0, 0);
  screen_state().fields.clear();
}

void erase_to_end_of_line(int row, int col, Loc loc) {
  note_line(loc);
  row = cut_row(row);
  col = cut_col(col);
  fill(row, col, row, kLastCol, ' ', standard_attribute());
  move_cursor(row, col);
}

void clear_to_end_of_screen(int row, int col, Loc loc) {
  note_line(loc);
  row = cut_row(row);
  col = cut_col(col);
  fill(row, col, row, kLastCol, ' ', standard_attribute());
  // Clearing runs from the position to the end of its row, then over every row below it.
  if (row < kLastRow) fill(row + 1, 0, kLastRow, kLastCol, ' ', standard_attribute());
  move_cursor(row, col);
}

void clear_region(int top, int left, int bottom, int right, Loc loc) {
  note_line(loc);
  if (!clamp_rectangle(top, left, bottom, right)) return;
  fill(top, left, bottom, right, ' ', standard_attribute());
  move_cursor(top, left);
}

void frame(int top, int left, int bottom, int right, FrameStyle style, Loc loc) {
  note_line(loc);
  draw_frame(top, left, bottom, right, style == FrameStyle::kDouble ? kDoubleFrame : kSingleFrame, -1);
  // The cursor moves only when the rectangle is drawable. It then goes just inside the top-left
  // corner.
  if (clamp_rectangle(top, left, bottom, right)) move_cursor(top, left + 1);
}

void box(int top, int left, int bottom, int right, std::string_view box_text, Loc loc) {
  note_line(loc);
  uint8_t chars[8];
  // Missing frame characters are blanks, and a ninth character fills the inside; any further
  // characters are ignored.
  for (size_t i = 0; i < 8; ++i) chars[i] = i < box_text.size() ? uint8_t(box_text[i]) : uint8_t(' ');
  // The cast through uint8_t keeps a high byte as a non-negative filler, so only a missing ninth
  // character means no filling.
  int filler = box_text.size() > 8 ? uint8_t(box_text[8]) : -1;
  draw_frame(top, left, bottom, right, chars, filler);
  if (clamp_rectangle(top, left, bottom, right)) move_cursor(top, left + 1);
}

void box(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& box_text,
         Loc loc) {
  note_line(loc);
  int t, l, b, r;
  if (!coordinates({{&top, &t}, {&left, &l}, {&bottom, &b}, {&right, &r}})) return;
  if (!box_text.is_char()) {
    raise_misc("type mismatch");
    return;
  }
  box(t, l, b, r, box_text.str, loc);
}

void frame(const Value& top, const Value& left, const Value& bottom, const Value& right, FrameStyle style,
           Loc loc) {
  note_line(loc);
  int t, l, b, r;
  if (!coordinates({{&top, &t}, {&left, &l}, {&bottom, &b}, {&right, &r}})) return;
  frame(t, l, b, r, style, loc);
}

void say(int row, int col, const Value& value, std::string_view picture, Loc loc) {
  note_line(loc);
  row = cut_row(row);
  col = cut_col(col);
  // Because write_wrapping updates row and col, the cursor ends just after the text, possibly on a
  // later row or at column 80.
  write_wrapping(row, col, apply_say_picture(display(value), picture), standard_attribute());
  move_cursor(row, col);
}

void say(int row, int col, std::string_view text, Loc loc) { say(row, col, Value::chr(std::string(text)), "", loc); }

void say(const Value& row, const Value& col, const Value& value, std::string_view picture, Loc loc) {
  note_line(loc);
  int r, c;
  if (!coordinates({{&row, &r}, {&col, &c}})) return;
  say(r, c, value, picture, loc);
}

void write_at(int row, int col, std::string_view text, uint8_t attribute) {
  row = cut_row(row);
  col = cut_col(col);
  write_wrapping(row, col, text, attribute);
}

int row() {
  // Syncing first lets cursor moves made by other code show in ROW() and COL().
  sync_cursor();
  return screen_state().cursor_row;
}

int col() {
  sync_cursor();
  return screen_state().cursor_col;
}

void set_position(int row, int col, Loc loc) {
  note_line(loc);
  move_cursor(cut_row(row), cut_col(col));
}

// Only the line is noted; output always goes to the screen.
void device_to_screen(Loc loc) { note_line(loc); }

void save_screen(Loc loc) {
  note_line(loc);
  ScreenState& s = screen_state();
  sync_cursor();
  // There is one save slot, and a later save overwrites it.
  s.saved_page.assign(video().page(), video().page() + pc::kPageBytes);
  s.saved_row = s.cursor_row;
  s.saved_col = s.cursor_col;
  s.have_saved = true;
}

void restore_screen(Loc loc) {
  note_line(loc);
  ScreenState& s = screen_state();
  // Without an earlier save nothing happens. The saved copy is kept, so the same screen can be
  // restored again.
  if (!s.have_saved) return;
  std::memcpy(video().page(), s.saved_page.data(), pc::kPageBytes);
  move_cursor(s.saved_row, s.saved_col);
}

Value screen_image(Loc loc) {
  note_line(loc);
  // The image is the raw video page, character and attribute bytes alike, held as a character
  // value.
  return Value::chr(std::string(reinterpret_cast<const char*>(video().page()), pc::kPageBytes));
}

void restore_screen_image(const Value& image, Loc loc) {
  note_line(loc);
  if (!image.is_char()) {
    raise_misc("type mismatch");
    return;
  }
  // A shorter text restores as many cells as it holds.
  std::memcpy(video().page(), image.str.data(), std::min<size_t>(image.str.size(), pc::kPageBytes));
}

}  // namespace rt
