/*
 * DISPFILE opens the file through DOS, copies its parameters into WindowSettings, and hands both
 * to run_text_window, which returns the key that ended the view. show_text_file fixes the
 * program's usual window.
 */
#include "viewer/dispfile.h"

#include "viewer/dos_text_file.h"
#include "viewer/text_window.h"

namespace viewer {

std::string DISPFILE(const std::string& file, int top, int left, int bottom, int right, int start_line,
                     uint8_t text_attr, uint8_t bar_attr, const std::string& exit_keys, bool no_bar,
                     int column_step, int line_limit) {
  DosTextFile text(file);
  // Returns before anything is drawn.
  if (!text.ok()) return "";
  WindowSettings settings;
  settings.top = top;
  settings.left = left;
  settings.bottom = bottom;
  settings.right = right;
  settings.start_line = start_line;
  settings.text_attr = text_attr;
  settings.bar_attr = bar_attr;
  settings.exit_keys = exit_keys;
  settings.no_bar = no_bar;
  settings.column_step = column_step;
  settings.line_limit = line_limit;
  return run_text_window(text, settings);
}

std::string show_text_file(const std::string& file) {
  return DISPFILE(file, 0, 0, 23, 79, 1, 23, 31, "\x1b", false, 5, 90);
}

}  // namespace viewer
