// The program from its entry to its end: CATSHELL takes the argument, declares the shared
// variables, runs the edition settings, opens the catalogue and the type table from the start
// directory, notes the start drive and directory, moves into the program's own directory,
// chooses the colours, merges pending entries, makes sure the lookup indexes exist, restores
// the path defaults and runs the main menu until the user leaves.
#pragma once

#include <string>

namespace shell {

// ERRORSYS: readies the run-time services the program's procedures stand on (the error
// procedures, the functions expressions can call, the work areas' field source).
void ERRORSYS();

// CATSHELL: never returns; leaving the program ends it (rt::ProgramEnd).
void CATSHELL();

// The program's directory from the program file's path without its drive (EXEDIR): the text
// before the last backslash that lies before the path's last five characters (the name's
// last letter and ".EXE"), found by a backward scan from the sixth-last character
// ("\CAT\PROG.EXE" gives "\CAT", "\PROG.EXE" ""). For a file name without extension only
// its last letter is passed over ("\CAT\CS" gives "\CAT").
std::string program_directory(const std::string& path_without_drive);

// The colour scheme for the display and the upper-case argument: true for colour.
bool colour_scheme(bool colour_display, const std::string& argument);

}  // namespace shell
