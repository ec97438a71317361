// The state of the screen, keyboard and input-field services, kept in one place so that it can
// be reset as a whole. Internal to runtime/screen and runtime/errors.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "runtime/expr/expr.h"
#include "runtime/screen/colour.h"

namespace rt {

struct PendingField {
  int row = 0, col = 0;
  std::string variable;      // name as given
  std::string picture;       // "" when none
  PreparedPtr valid;         // null when none
};

struct ScreenState {
  ColourSettings colours;

  // Positioned output keeps its own cursor so that text ending exactly at the last column
  // leaves COL() at 80 on the same row; when something else moved the video cursor, the
  // video cursor wins.
  int cursor_row = 0, cursor_col = 0;

  // SAVE SCREEN / RESTORE SCREEN (internal copy).
  bool have_saved = false;
  std::vector<uint8_t> saved_page;
  int saved_row = 0, saved_col = 0;

  // Line output switches and the alternate file (DOS handle, -1 when none).
  bool console_on = true;
  bool alternate_on = false;
  int alternate_handle = -1;
  std::string alternate_buffer;  // line output not yet written to the alternate file
  int alternate_closer = 0;

  // Editing switches.
  bool scoreboard = true, bell = false, confirm = false, escape = true, break_key = true;
  bool insert_mode = false;

  // Keyboard: stuffed keystrokes (KEYBOARD) and the last key code read.
  std::deque<uint16_t> stuffed;
  int last_key = 0;
  // When check_break() last asked the console for keys (milliseconds of a coarse clock; -1:
  // never).
  int64_t last_key_poll_ms = -1;

  std::vector<PendingField> fields;
};

ScreenState& screen_state();

// Cursor of positioned output (see ScreenState).
void sync_cursor();
void move_cursor(int row, int col);

}  // namespace rt
