// MEMOEDIT: a window over a memo text. The program only uses it with editing off, to let the
// user read a text longer than the window.
#pragma once

#include <source_location>
#include <string>

#include "runtime/expr/value.h"

namespace rt {

// Shows the text in the window (rows top to bottom, columns left to right, cut back onto the
// screen), word-wrapped to the window width with tabs of 4, in the standard colour. The user
// scrolls with Up and Down (one line), PgUp and PgDn (one window), Ctrl-PgUp and Ctrl-PgDn
// (start and end of the text); Esc and Ctrl-W end it. Returns the text unchanged. With
// editing on it behaves the same: the program never edits memo texts.
std::string MEMOEDIT(const std::string& text, int top, int left, int bottom, int right, bool editing = false,
                     std::source_location loc = std::source_location::current());

// Makes MEMOLINE and MEMOEDIT callable from expressions held as text.
void register_memo_functions();

}  // namespace rt
