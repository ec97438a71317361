#include "runtime/screen/field_editor.h"

#include <algorithm>

namespace rt {

FieldEditor::FieldEditor(std::string text, std::string upper_positions)
    : text_(std::move(text)), upper_(std::move(upper_positions)) {}

void FieldEditor::clamp() { cursor_ = std::clamp(cursor_, 0, std::max(0, width() - 1)); }

bool FieldEditor::type(unsigned char ch, bool insert) {
  if (text_.empty()) return false;
  if (size_t(cursor_) < upper_.size() && upper_[cursor_] == '!' && ch >= 'a' && ch <= 'z') ch = uint8_t(ch - 32);
  if (insert) {
    text_.insert(text_.begin() + cursor_, char(ch));
    text_.pop_back();
  } else {
    text_[cursor_] = char(ch);
  }
  if (cursor_ == width() - 1) return true;
  ++cursor_;
  return false;
}

void FieldEditor::left() {
  if (cursor_ > 0) --cursor_;
}

void FieldEditor::right() {
  ++cursor_;
  clamp();
}

void FieldEditor::end() {
  size_t last = text_.find_last_not_of(' ');
  cursor_ = last == std::string::npos ? 0 : int(last) + 1;
  clamp();
}

void FieldEditor::word_left() {
  int p = cursor_;
  while (p > 0 && text_[p - 1] == ' ') --p;
  while (p > 0 && text_[p - 1] != ' ') --p;
  cursor_ = p;
}

void FieldEditor::word_right() {
  int p = cursor_;
  while (p < width() && text_[p] != ' ') ++p;
  while (p < width() && text_[p] == ' ') ++p;
  // No further word: the cursor stays where it was.
  if (p < width()) cursor_ = p;
}

void FieldEditor::backspace() {
  if (cursor_ == 0) return;
  --cursor_;
  delete_here();
}

void FieldEditor::delete_here() {
  if (text_.empty()) return;
  text_.erase(text_.begin() + cursor_);
  text_.push_back(' ');
}

void FieldEditor::delete_word() {
  if (text_.empty()) return;
  int p = cursor_;
  while (p < width() && text_[p] != ' ') ++p;
  while (p < width() && text_[p] == ' ') ++p;
  const int count = p - cursor_;
  text_.erase(size_t(cursor_), size_t(count));
  text_.append(size_t(count), ' ');
}

void FieldEditor::blank_to_end() {
  for (int i = cursor_; i < width(); ++i) text_[i] = ' ';
}

void FieldEditor::reset(std::string text) {
  text_ = std::move(text);
  cursor_ = 0;
}

}  // namespace rt
