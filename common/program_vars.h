// Small readers of the shared variables the browsing screens use: the colour settings NORM,
// HI and REVERSE, the titles, and the edition flag UPDATE.
#pragma once

#include <string>

namespace browse {

// The text a character variable holds; "" when it does not exist or holds something else
// (the shared variables start as logical false before start-up sets them).
std::string text_var(const char* name);
// True when the logical variable exists and holds true.
bool logic_var(const char* name);
// Switches to the colour setting held in the variable ("NORM", "HI", "REVERSE").
void colour_of(const char* name);

}  // namespace browse
