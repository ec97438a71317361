// The edit buffer of one input field: a fixed width of characters and a cursor position from
// 0 to width-1, with the editing operations of the READ cycle. Words are runs of non-blanks.
//
// A field may hold fixed positions (the slashes of a date): the cursor never rests on them,
// typing steps over them, and deleting, inserting and blanking move or clear only the other
// positions, so the fixed characters stay where they are.
#pragma once

#include <string>
#include <vector>

namespace rt {

class FieldEditor {
 public:
  // `upper` marks the positions where letters become capitals (same length as the text, or
  // empty for none). `fixed_positions` marks with any non-blank character the positions that
  // keep their character (empty for none).
  FieldEditor(std::string text, std::string upper_positions, std::string fixed_positions = "");

  const std::string& text() const { return text_; }
  int width() const { return int(text_.size()); }
  int cursor() const { return cursor_; }

  // Puts a character at the cursor (inserting in insert mode); the cursor moves on to the next
  // position that is not fixed, unless there is none. Returns true when the character went
  // into the last such position.
  bool type(unsigned char ch, bool insert);
  void left();
  void right();
  void home();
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
  bool fixed(int position) const;
  // The nearest position that is not fixed after / before `position`, or -1.
  int next_free(int position) const;
  int previous_free(int position) const;
  // Moves the cursor off a fixed position (forward, else backward).
  void settle();
  std::string text_;
  std::string upper_;
  std::string fixed_;
  int cursor_ = 0;
};

}  // namespace rt
