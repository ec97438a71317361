// VIEW: the archive contents viewer opened from the record screen with key V. It asks where
// the library's archives are, unpacks the entry's ZIP file into the work directory $.TMP below
// the program's directory with the unzip program, lists the files and shows or prints the one
// chosen; leaving the list empties the work directory again.
#pragma once

#include <string>

namespace browse {

// Shows the contents of the archive `zipfile` (the entry's CATNAME followed by ".ZIP"),
// passed by reference as the record screen hands it over: after the location question it
// holds the full path. Leaving the file list with Esc leaves one Esc pending, which takes the
// user back past the record screen as well.
//
// Names that reach a command line are checked first: an archive name that is not a DOS file
// name, or a location that is not a DOS path, is refused with a message and nothing runs.
// When the work directory can be neither made nor entered, nothing is unpacked.
void VIEW(std::string& zipfile);

// READFILE(mode, n, row): the key handler of the file list (ACHOICE). Enter shows the file of
// line n with the text viewer, P prints it, Esc ends the list with an Esc left pending.
// Returns 0 (end the list) or 2 (go on).
int READFILE(int mode, int n, int row);

// ISDIR(pathname): true when a file can be created in the directory.
bool ISDIR(const std::string& pathname);

// Makes READFILE callable by name from the list chooser.
void register_view_functions();

// True for a DOS file name: one to eight characters, optionally a full stop and one to three
// more, each a letter, a digit or one of $ % ' - _ @ ~ ` ! ( ) { } ^ # &.
bool is_dos_file_name(const std::string& name);
// True for a DOS path: an optional drive ("C:"), an optional leading backslash, then DOS file
// names (or "." and "..") separated by single backslashes. The empty text is the current
// directory and counts as a path.
bool is_dos_path(const std::string& path);

}  // namespace browse
