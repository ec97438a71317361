/*
 * Implements the edit buffer of one input field. Each operation either moves cursor_ or rewrites
 * text_ in place, and the width never changes. next_free and previous_free skip the positions
 * marked in fixed_, so typing, shifting and cursor moves pass over fixed characters. The
 * constructor, home, the word moves and reset place the cursor and then call settle() to move it
 * off a fixed position.
 */
#include "runtime/screen/field_editor.h"

#include <algorithm>

namespace rt {

FieldEditor::FieldEditor(std::string text, std::string upper_positions, std::string fixed_positions)
    : text_(std::move(text)), upper_(std::move(upper_positions)), fixed_(std::move(fixed_positions)) {
  settle();
}

bool FieldEditor::fixed(int position) const {
  // A position past the end of fixed_ counts as free, so an empty marks string leaves every
  // position free.
  return size_t(position) < fixed_.size() && fixed_[size_t(position)] != ' ';
}

int FieldEditor::next_free(int position) const {
  for (int p = position + 1; p < width(); ++p)
    if (!fixed(p)) return p;
  return -1;
}

int FieldEditor::previous_free(int position) const {
  for (int p = position - 1; p >= 0; --p)
    if (!fixed(p)) return p;
  return -1;
}

void FieldEditor::settle() {
  // An empty text gives width 0, so the cursor is clamped to 0.
  cursor_ = std::clamp(cursor_, 0, std::max(0, width() - 1));
  if (!fixed(cursor_)) return;
  int p = next_free(cursor_);
  // With no free position anywhere, the cursor stays where it is.
  if (p < 0) p = previous_free(cursor_);
  if (p >= 0) cursor_ = p;
}

bool FieldEditor::type(unsigned char ch, bool insert) {
  if (text_.empty() || fixed(cursor_)) return false;
  // Marks are read only where upper_ reaches; subtracting 32 turns an ASCII small letter into its
  // capital.
  if (size_t(cursor_) < upper_.size() && upper_[cursor_] == '!' && ch >= 'a' && ch <= 'z') ch = uint8_t(ch - 32);
  if (insert) {
    // Each free position from the cursor on takes the character of the free position before it.
    char carried = char(ch);
    // The character of the last free position drops off: with "AB" free and the cursor at 0,
    // typing X gives "XA" and B is lost.
    for (int p = cursor_; p >= 0; p = next_free(p)) std::swap(text_[size_t(p)], carried);
  } else {
    text_[cursor_] = char(ch);
  }
  const int next = next_free(cursor_);
  // On the last free position the cursor stays put, and true tells the caller the field is full.
  if (next < 0) return true;
  cursor_ = next;
  return false;
}

void FieldEditor::left() {
  const int p = previous_free(cursor_);
  if (p >= 0) cursor_ = p;
}

void FieldEditor::right() {
  const int p = next_free(cursor_);
  if (p >= 0) cursor_ = p;
}

void FieldEditor::home() {
  cursor_ = 0;
  settle();
}

void FieldEditor::end() {
  int last = -1;
  for (int p = 0; p < width(); ++p)
    if (!fixed(p) && text_[size_t(p)] != ' ') last = p;
  if (last < 0) {
    home();
    return;
  }
  const int after = next_free(last);
  // The cursor goes after the last non-blank, or stays on it when no free position follows.
  cursor_ = after < 0 ? last : after;
}

void FieldEditor::word_left() {
  int p = cursor_;
  while (p > 0 && text_[p - 1] == ' ') --p;
  while (p > 0 && text_[p - 1] != ' ') --p;
  cursor_ = p;
  settle();
}

void FieldEditor::word_right() {
  int p = cursor_;
  while (p < width() && text_[p] != ' ') ++p;
  while (p < width() && text_[p] == ' ') ++p;
  // No further word: the cursor stays where it was.
  if (p < width()) cursor_ = p;
  settle();
}

void FieldEditor::backspace() {
  const int p = previous_free(cursor_);
  if (p < 0) return;
  cursor_ = p;
  delete_here();
}

void FieldEditor::delete_here() {
  if (text_.empty() || fixed(cursor_)) return;
  // Each free position from the cursor on takes the character of the next free position.
  int p = cursor_;
  for (int next = next_free(p); next >= 0; p = next, next = next_free(p)) text_[size_t(p)] = text_[size_t(next)];
  // The last free position, now vacated, becomes a blank.
  text_[size_t(p)] = ' ';
}

void FieldEditor::delete_word() {
  if (text_.empty()) return;
  int p = cursor_;
  while (p < width() && text_[p] != ' ') ++p;
  while (p < width() && text_[p] == ' ') ++p;
  int count = 0;
  // Only free positions are counted, since each delete_here shifts one free character into the
  // cursor.
  for (int q = cursor_; q < p; ++q)
    if (!fixed(q)) ++count;
  while (count-- > 0) delete_here();
}

void FieldEditor::blank_to_end() {
  for (int i = cursor_; i < width(); ++i)
    if (!fixed(i)) text_[i] = ' ';
}

void FieldEditor::reset(std::string text) {
  text_ = std::move(text);
  cursor_ = 0;
  settle();
}

}  // namespace rt
