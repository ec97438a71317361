// The main menu: drawn anew after every operation, one character read with a validity test,
// the chosen operation run, until Esc or "R" leaves the program.
#pragma once

#include <string>

namespace shell {

// The maker's contact line on row 2 of the menu (49 characters at column 16).
inline constexpr const char* kContactLine = "Phone (555) 014-2277  *  Fax (555) 014-2278  * US";

// The validity expression of the choice field for an edition with or without choice "N".
std::string choice_validity(bool update);

// Clears the screen and draws the menu (frame, title panel, heading, contact line, choices).
// Returns the row of the "Enter selection:" prompt.
int draw_main_menu();

// The menu loop; returns only by leaving the program.
void main_menu();

// Runs the operation of one choice and returns to the menu.
void dispatch(unsigned char choice);

// Leaves the program: colour "w/n", the start drive and directory current again, the screen
// cleared, then the end of the program (which closes every table and file).
[[noreturn]] void leave_program();

// The diskette screen (the choice with character code 200): asks for the kind of library and
// the location of its ZIP files, keeps the location in ZIPSOURC.MEM and starts LIB2DISK.
void diskette_screen();

}  // namespace shell
