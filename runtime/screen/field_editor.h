// The edit buffer of one input field: a fixed width of characters and a cursor position from
// 0 to width-1, with the editing operations of the READ cycle. Words are runs of non-blanks.
#pragma once

#include <string>

namespace rt {

class FieldEditor {
 public:
  // `upper` marks the positions where letters become capitals (same length as the text, or
  // empty for none).
  FieldEditor(std::string text, std::string upper_positions);

  const std::string& text() const { return text_; }
  int width() const { return int(text_.size()); }
  int cursor() const { return cursor_; }

  // Puts a character at the cursor (inserting in insert mode); the cursor moves right unless it
  // is on the last position. Returns true when the character went into the last position.
  bool type(unsigned char ch, bool insert);
  void left();
  void right();
  void home() { cursor_ = 0; }
  void end();  // after the last non-blank (on the last position when that is full)
  void word_left();
  void word_right();
  void backspace();
  void delete_here();
  void delete_word();
  void blank_to_end();
  // Replaces the text (Ctrl-U, a numeric field's first key) and puts the cursor first.
  void reset(std::string text);

 private:
  void clamp();
  std::string text_;
  std::string upper_;
  int cursor_ = 0;
};

}  // namespace rt
