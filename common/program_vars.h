// Small readers of the variables every procedure shares: the colour settings NORM, HI and
// REVERSE, the titles, the edition flag UPDATE, the answers of the question screens.
#pragma once

#include <string>

namespace common {

// The text a character variable holds; "" when it does not exist or holds something else
// (the shared variables start as logical false before start-up sets them).
std::string text_var(const char* name);
// The number a numeric variable holds; 0 when it does not exist or holds something else.
double number_var(const char* name);
// True when the logical variable exists and holds true.
bool logic_var(const char* name);
// Switches to the colour setting held in the variable ("NORM", "HI", "REVERSE").
void colour_of(const char* name);

}  // namespace common
