#include "runtime/screen/line_output.h"

#include "platform/dos/dos.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen_state.h"

namespace rt {

namespace {

// Shows text on the screen as a teletype at the cursor in the standard colour.
void to_screen(std::string_view text) {
  pc::Video& video = pc::the().video();
  sync_cursor();
  ScreenState& s = screen_state();
  if (s.cursor_col > pc::kCols - 1) {
    // Positioned output ended at the last column: the stream goes on at the next row.
    if (s.cursor_row >= pc::kRows - 1) {
      video.scroll_up(0, 0, pc::kRows - 1, pc::kCols - 1, 1, standard_attribute());
      move_cursor(pc::kRows - 1, 0);
    } else {
      move_cursor(s.cursor_row + 1, 0);
    }
  }
  for (unsigned char ch : text) {
    video.tty(ch, standard_attribute());
    // The bell character draws nothing; the user hears it.
    if (ch == 0x07) pc::the().beep();
  }
  s.cursor_row = video.cursor_row();
  s.cursor_col = video.cursor_col();
}

// Line output comes in small pieces (a blank, a field, CR LF); they gather here and go to the
// file in large writes.
constexpr size_t kAlternateBuffer = 64 * 1024;

void to_alternate(std::string_view text) {
  ScreenState& s = screen_state();
  s.alternate_buffer.append(text.data(), text.size());
  if (s.alternate_buffer.size() >= kAlternateBuffer) flush_alternate_file();
}

void emit(std::string_view text) {
  ScreenState& s = screen_state();
  if (s.console_on) to_screen(text);
  if (s.alternate_on && s.alternate_handle >= 0) to_alternate(text);
}

void emit_values(const std::vector<Value>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) emit(" ");
    emit(display(values[i]));
  }
}

}  // namespace

void line_output(const std::vector<Value>& values, std::source_location loc) {
  note_line(loc);
  check_break();
  emit("\r\n");
  emit_values(values);
}

void line_output_text(std::string_view text, std::source_location loc) {
  note_line(loc);
  check_break();
  emit("\r\n");
  emit(text);
}

void line_output_same_line(const std::vector<Value>& values, std::source_location loc) {
  note_line(loc);
  check_break();
  emit_values(values);
}

void set_console(bool on, std::source_location loc) {
  note_line(loc);
  screen_state().console_on = on;
}

void set_alternate(bool on, std::source_location loc) {
  note_line(loc);
  if (!on) flush_alternate_file();
  screen_state().alternate_on = on;
}

// Bytes that do not fit on the disk are lost without a message, as when each piece was
// written by itself.
void flush_alternate_file() {
  ScreenState& s = screen_state();
  if (s.alternate_buffer.empty()) return;
  if (s.alternate_handle >= 0) {
    size_t done = 0;
    pc::the().dos().write(s.alternate_handle, s.alternate_buffer.data(), s.alternate_buffer.size(), done);
  }
  s.alternate_buffer.clear();
}

bool console_on() { return screen_state().console_on; }
bool alternate_on() { return screen_state().alternate_on; }
bool alternate_file_open() { return screen_state().alternate_handle >= 0; }

void close_alternate_file() {
  ScreenState& s = screen_state();
  if (s.alternate_handle < 0) return;
  flush_alternate_file();
  const int handle = s.alternate_handle;
  s.alternate_handle = -1;
  if (s.alternate_closer) remove_closer(s.alternate_closer);
  s.alternate_closer = 0;
  const char end_of_file = 0x1A;
  size_t done = 0;
  pc::the().dos().write(handle, &end_of_file, 1, done);
  pc::the().dos().close(handle);
}

std::string with_default_extension(std::string_view name, std::string_view extension) {
  size_t first = name.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string();
  size_t last = name.find_last_not_of(" \t");
  std::string trimmed(name.substr(first, last - first + 1));
  size_t component = trimmed.find_last_of("\\/:");
  size_t dot = trimmed.rfind('.');
  bool has_extension = dot != std::string::npos && (component == std::string::npos || dot > component);
  if (!has_extension) trimmed += extension;
  return trimmed;
}

void set_alternate_file(std::string_view name, std::source_location loc) {
  note_line(loc);
  close_alternate_file();
  const std::string file = with_default_extension(name, ".TXT");
  if (file.empty()) return;
  for (;;) {
    int handle = -1;
    int code = pc::the().dos().create(file, 0, handle);
    if (code == pc::err::kOk) {
      ScreenState& s = screen_state();
      s.alternate_handle = handle;
      s.alternate_closer = add_closer(closing_order::kAlternateFile, [] { close_alternate_file(); });
      set_dos_error(0);
      return;
    }
    if (raise_open(file, "SET", code).outcome != Outcome::kRetry) return;
  }
}

}  // namespace rt
