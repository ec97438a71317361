// The drive, directory and argument helpers of the program, over the small PC's DOS.
// None raises an error: failures are results (CD, MD) or the empty text.
#pragma once

#include <string>

namespace dos {

// Makes the directory current on its drive (the current drive stays): 0, or -1 with the DOS
// error kept as the last DOS error.
int CD(const std::string& directory);
// Creates the directory: 0, or -1 (the DOS error kept as the last DOS error).
int MD(const std::string& directory);
// True when the path names a directory (DOS function 4300h gives it the directory attribute).
bool is_directory(const std::string& path);
// The current drive, 0 = A.
int CURDRIVE();
// Makes drive `drive` (low byte; 0 = A) current; a number that names no drive changes nothing.
void SETDRIVE(int drive);
// The current drive as text, such as "C:".
std::string CURDRV();
// Makes the drive named by the first letter of `drive` (either case) current; always true.
bool SETDRV(const std::string& drive);
// The current directory of the current drive, without drive and leading backslash ("" at the root).
std::string CURDIR();
// The same for the drive named by the first letter (either case); "" for a drive that does not
// exist or a text that does not begin with a letter. The empty text means the current drive.
std::string CURDIR(const std::string& drive);
// Command-line argument n: 0 is the program file's full DOS path, 1 and up the words of the
// command line; "" at or beyond the count of arguments (and for a negative n).
std::string _GETARGV(int n = 0);

}  // namespace dos
