#include "runtime/screen/read.h"

#include <cstdlib>
#include <optional>

#include "platform/dos/dos.h"
#include "platform/machine/keys.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/field_editor.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_state.h"

namespace rt {

namespace {

enum class Action {
  kCharacter, kLeft, kRight, kHome, kEnd, kWordLeft, kWordRight, kBackspace, kDelete, kDeleteWord,
  kBlankToEnd, kInsert, kUndo, kEnter, kNext, kPrevious, kFirst, kLast, kEndRead, kEscape, kIgnore
};

// What a keystroke does in a field. Control characters and extended keys share key codes
// (Ctrl-A and Home are both 1), so the keystroke itself decides.
Action classify(uint16_t keystroke) {
  const uint8_t ch = uint8_t(keystroke & 0xFF);
  const uint8_t scan = uint8_t(keystroke >> 8);
  if (ch == 0 || (ch == 0xE0 && scan != 0)) {
    switch (pc::keys::inkey_code(keystroke)) {
      case 19: return Action::kLeft;
      case 4: return Action::kRight;
      case 1: return Action::kHome;
      case 6: return Action::kEnd;
      case 26: return Action::kWordLeft;
      case 2: return Action::kWordRight;
      case 7: return Action::kDelete;
      case 22: return Action::kInsert;
      case 24: return Action::kNext;
      case 5: return Action::kPrevious;
      case 29: return Action::kFirst;
      case 23: return Action::kLast;
      case 18:
      case 3: return Action::kEndRead;
      default: return Action::kIgnore;
    }
  }
  switch (ch) {
    case 0x13: return Action::kLeft;       // Ctrl-S
    case 0x04: return Action::kRight;      // Ctrl-D
    case 0x01: return Action::kWordLeft;   // Ctrl-A
    case 0x06: return Action::kWordRight;  // Ctrl-F
    case 0x08: return Action::kBackspace;
    case 0x07: return Action::kDelete;      // Ctrl-G
    case 0x14: return Action::kDeleteWord;  // Ctrl-T
    case 0x19: return Action::kBlankToEnd;  // Ctrl-Y
    case 0x16: return Action::kInsert;      // Ctrl-V
    case 0x15: return Action::kUndo;        // Ctrl-U
    case 0x0D: return Action::kEnter;
    case 0x18:                              // Ctrl-X
    case 0x0A: return Action::kNext;        // Ctrl-J
    case 0x05: return Action::kPrevious;    // Ctrl-E
    case 0x12:                              // Ctrl-R
    case 0x03:                              // Ctrl-C
    case 0x17: return Action::kEndRead;     // Ctrl-W
    case 0x1B: return Action::kEscape;
    default: return ch >= 0x20 ? Action::kCharacter : Action::kIgnore;
  }
}

// A picture splits into functions ("@!") and a template ("!!!!").
struct Picture {
  bool upper_all = false;
  std::string layout;
};

Picture parse_picture(std::string_view text) {
  Picture p;
  if (!text.empty() && text[0] == '@') {
    size_t end = text.find(' ');
    p.upper_all = text.substr(0, end).find('!') != std::string_view::npos;
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  p.layout = std::string(text);
  return p;
}

// The edit text of a value: characters as they are, numbers and dates in their display form,
// logicals as T or F.
std::string edit_text(const Value& v) {
  if (v.is_logic()) return v.logic ? "T" : "F";
  return display(v);
}

// The year a two-digit year stands for: the one ending in those digits that lies from 80 years
// before this year to 19 years after it, so that "25" typed in 2026 is 2025, not 1925.
int full_year(int two_digits) {
  const int this_year = pc::the().dos().now().year;
  int year = this_year - this_year % 100 + two_digits;
  if (year > this_year + 19) year -= 100;
  if (year < this_year - 80) year += 100;
  return year;
}

// Reads a date typed as MM/DD/YY; blanks and slashes only give the blank date. Each part is
// one or two digits with blanks around them. Empty optional for a date that does not exist.
std::optional<int32_t> parse_date(const std::string& text) {
  if (text.find_first_not_of(" /") == std::string::npos) return 0;
  int parts[3] = {0, 0, 0};
  size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    const size_t slash = text.find('/', start);
    if ((k < 2) != (slash != std::string::npos)) return std::nullopt;  // exactly two slashes
    std::string part = text.substr(start, k < 2 ? slash - start : std::string::npos);
    const size_t first = part.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    part = part.substr(first, part.find_last_not_of(' ') - first + 1);
    if (part.size() > 2 || part.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    parts[k] = std::stoi(part);
    start = slash + 1;
  }
  int32_t day = julian(full_year(parts[2]), parts[0], parts[1]);
  if (day == 0) return std::nullopt;
  return day;
}

// The value of the variable's kind made from the edit buffer; empty optional when the buffer
// holds no valid date for a date variable.
std::optional<Value> value_from_buffer(const Value& original, const std::string& buffer) {
  switch (original.kind) {
    case Kind::kNum: {
      double n = std::strtod(buffer.c_str(), nullptr);
      return Value::number(n, original.width, original.decimals);
    }
    case Kind::kDate: {
      auto day = parse_date(buffer);
      if (!day) return std::nullopt;
      return Value::day(*day);
    }
    case Kind::kLogic: {
      char c = buffer.empty() ? 'F' : buffer[0];
      return Value::boolean(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    default: return Value::chr(buffer);
  }
}

// Where the cursor of a field position lies on the screen (fields wrap like positioned output).
void place_cursor(int row, int col, int offset) {
  int cell = (row * pc::kCols + col + offset) % (pc::kRows * pc::kCols);
  move_cursor(cell / pc::kCols, cell % pc::kCols);
}

// A message on row 0 at column 60 while the scoreboard is on; the cells under it come back at
// the next key.
class Scoreboard {
 public:
  void show(const std::string& text) {
    hide();
    const uint8_t* page = pc::the().video().page();
    saved_.assign(page, page + pc::kCols * 2);
    write_at(0, kColumn, text, standard_attribute());
    shown_ = true;
  }
  void hide() {
    if (!shown_) return;
    uint8_t* page = pc::the().video().page();
    std::copy(saved_.begin(), saved_.end(), page);
    shown_ = false;
  }

 private:
  static constexpr int kColumn = 60;
  bool shown_ = false;
  std::string saved_;
};

class ReadCycle {
 public:
  ReadCycle(std::vector<PendingField> fields, std::source_location loc) : fields_(std::move(fields)), loc_(loc) {}

  void run() {
    size_t index = 0;
    while (index < fields_.size()) {
      std::optional<size_t> next = edit(index);
      if (!next) return;
      index = *next;
    }
  }

 private:
  // Edits one field; returns the field to go to next, or none when the READ ends.
  std::optional<size_t> edit(size_t index) {
    const PendingField& field = fields_[index];
    Value original = get_var(field.variable, loc_);
    Picture picture = parse_picture(field.picture);
    std::string text = edit_text(original);
    if (!picture.layout.empty()) text.resize(picture.layout.size(), ' ');
    std::string upper = picture.upper_all ? std::string(text.size(), '!') : picture.layout;
    // The slashes of a date stay where they are: the user types only the digits.
    const bool date = original.is_date();
    std::string fixed;
    if (date)
      for (char c : text) fixed += c == '/' ? '/' : ' ';
    FieldEditor editor(text, upper, fixed);
    bool typed_yet = false;
    ScreenState& s = screen_state();
    const size_t last = fields_.size() - 1;

    for (;;) {
      write_at(field.row, field.col, editor.text(), enhanced_attribute());
      place_cursor(field.row, field.col, editor.cursor());
      const uint16_t keystroke = read_keystroke(-1);
      set_last_key(pc::keys::inkey_code(keystroke));
      scoreboard_.hide();
      const Action action = classify(keystroke);
      switch (action) {
        case Action::kCharacter: {
          if (original.is_num() && !typed_yet && editor.cursor() == 0) editor.reset(std::string(editor.width(), ' '));
          const uint8_t typed = uint8_t(keystroke & 0xFF);
          if (date && typed != ' ' && (typed < '0' || typed > '9')) break;
          typed_yet = true;
          if (editor.width() == 0) break;
          const bool filled_last = editor.type(typed, s.insert_mode);
          if (!filled_last) break;
          if (s.bell) pc::the().beep();
          if (s.confirm) break;
          if (!leave(field, original, editor, true)) break;
          return index == last ? std::nullopt : std::optional<size_t>(index + 1);
        }
        case Action::kLeft: editor.left(); break;
        case Action::kRight: editor.right(); break;
        case Action::kHome: editor.home(); break;
        case Action::kEnd: editor.end(); break;
        case Action::kWordLeft: editor.word_left(); break;
        case Action::kWordRight: editor.word_right(); break;
        case Action::kBackspace: editor.backspace(); break;
        case Action::kDelete: editor.delete_here(); break;
        case Action::kDeleteWord: editor.delete_word(); break;
        case Action::kBlankToEnd: editor.blank_to_end(); break;
        case Action::kInsert: toggle_insert(); break;
        case Action::kUndo:
          set_var(field.variable, original);
          editor.reset(text);
          typed_yet = false;
          break;
        case Action::kEnter:
          if (!leave(field, original, editor, true)) break;
          return index == last ? std::nullopt : std::optional<size_t>(index + 1);
        case Action::kNext:
          if (index == last) break;
          if (!leave(field, original, editor, true)) break;
          return index + 1;
        case Action::kPrevious:
          if (index == 0) break;
          if (!leave(field, original, editor, true)) break;
          return index - 1;
        case Action::kFirst:
          if (!leave(field, original, editor, true)) break;
          return 0;
        case Action::kLast:
          if (!leave(field, original, editor, true)) break;
          return last;
        case Action::kEndRead:
          if (!leave(field, original, editor, true)) break;
          return std::nullopt;
        case Action::kEscape:
          if (!s.escape) break;
          leave(field, original, editor, false);
          return std::nullopt;
        case Action::kIgnore: break;
      }
    }
  }

  // Stores a changed buffer and, when asked, tests the field. False keeps the user in it.
  bool leave(const PendingField& field, const Value& original, const FieldEditor& editor, bool test) {
    std::optional<Value> value = value_from_buffer(original, editor.text());
    // The buffer is stored when it differs from what the variable holds now, not from what it
    // held when the field was entered: after a refused value the user may type the first value
    // again, and that must replace the refused one.
    if (value && editor.text() != shown_text(field)) set_var(field.variable, *value);
    if (!test) return true;
    if (!value) return refuse("Invalid date");
    if (field.valid) {
      Value result;
      {
        ErrorContext context("VALID");
        result = evaluate(*field.valid, loc_);
      }
      if (!result.is_logic() || !result.logic) return refuse("Invalid input");
    }
    write_at(field.row, field.col, shown_text(field), enhanced_attribute());
    return true;
  }

  // The field as shown after leaving it: the variable's value in its edit form.
  std::string shown_text(const PendingField& field) {
    std::string text = edit_text(get_var(field.variable, loc_));
    Picture picture = parse_picture(field.picture);
    if (!picture.layout.empty()) text.resize(picture.layout.size(), ' ');
    return text;
  }

  bool refuse(const std::string& message) {
    ScreenState& s = screen_state();
    if (s.bell) pc::the().beep();
    if (s.scoreboard) scoreboard_.show(message);
    return false;
  }

  void toggle_insert() {
    ScreenState& s = screen_state();
    s.insert_mode = !s.insert_mode;
    show_insert_mode(s.insert_mode);
  }

  std::vector<PendingField> fields_;
  std::source_location loc_;  // the READ's caller, whose line failures show
  Scoreboard scoreboard_;

 public:
  // Insert mode shows as a block cursor, overwrite as the usual underline cursor.
  static void show_insert_mode(bool insert) {
    pc::Video& video = pc::the().video();
    const bool mono = !video.colour();
    if (insert)
      video.set_cursor_shape(0, mono ? 12 : 7);
    else
      video.set_cursor_shape(mono ? 11 : 6, mono ? 12 : 7);
  }
};

}  // namespace

void get_field(int row, int col, std::string_view variable, std::string_view picture, std::string_view valid,
               std::source_location loc) {
  note_line(loc);
  PendingField field;
  field.row = row < 0 ? 0 : std::min(row, pc::kRows - 1);
  field.col = col < 0 ? 0 : std::min(col, pc::kCols - 1);
  field.variable = std::string(variable);
  field.picture = std::string(picture);
  if (!valid.empty()) field.valid = prepare(std::string(valid), loc);
  Value value = get_var(variable, loc);
  std::string text = edit_text(value);
  Picture p = parse_picture(field.picture);
  if (!p.layout.empty()) text.resize(p.layout.size(), ' ');
  write_at(field.row, field.col, text, enhanced_attribute());
  place_cursor(field.row, field.col, int(text.size()));
  screen_state().fields.push_back(std::move(field));
}

void read_fields(std::source_location loc) {
  note_line(loc);
  std::vector<PendingField> fields = std::move(screen_state().fields);
  screen_state().fields.clear();
  if (!fields.empty()) {
    ReadCycle::show_insert_mode(screen_state().insert_mode);
    ReadCycle(std::move(fields), loc).run();
    ReadCycle::show_insert_mode(false);  // outside a READ the cursor has its usual shape
  }
  move_cursor(23, 0);
}

void clear_fields(std::source_location loc) {
  note_line(loc);
  screen_state().fields.clear();
}

size_t pending_field_count() { return screen_state().fields.size(); }

void set_scoreboard(bool on) { screen_state().scoreboard = on; }
void set_bell(bool on) { screen_state().bell = on; }
void set_confirm(bool on) { screen_state().confirm = on; }
void set_escape(bool on) { screen_state().escape = on; }

}  // namespace rt
