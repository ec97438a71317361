#include "common/frame.h"

#include <algorithm>

#include "runtime/screen/screen.h"

namespace common {

namespace {

// Corners and edges in the order top-left, top, top-right, right, bottom-right, bottom,
// bottom-left, left (code page 437).
constexpr const char* kScreenFrame = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
constexpr const char* kTitlePanel = "\xC9\xCD\xBB\xBA\xB9\xCD\xCC\xBA";

// A text too long for the row starts at its left edge rather than off the screen.
int on_screen(int column) { return std::max(column, 0); }

}  // namespace

void full_frame() { rt::box(0, 0, 24, 79, kScreenFrame); }

void TITLEBOX(int n) { rt::box(0, 0, n + 1, 79, kTitlePanel); }

int centred_column(int length) { return 40 - (length + 1) / 2; }

int framed_column(int length) { return 39 - (length + 1) / 2; }

void centred_heading(int row, const std::string& text) {
  rt::say(row, on_screen(centred_column(int(text.size()))), text);
}

void framed_heading(int row, const std::string& text) {
  rt::say(row, on_screen(framed_column(int(text.size()))), " " + text + " ");
}

int CENTER(int row, const std::string& text) {
  centred_heading(row, text);
  return 0;
}

}  // namespace common
