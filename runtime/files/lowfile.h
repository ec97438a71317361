// Low-level file and disk functions of the run-time: FCREATE, FERROR, FCLOSE, DISKSPACE and
// the directory reader ADIR. Unlike the table operations they report failures as values
// (a handle of -1, a DOS error code, false, a count of 0) and never raise errors.
#pragma once

#include <string>

#include "runtime/expr/value.h"

namespace rt {

// Creates the file, or empties an existing one, with DOS function 3Ch and the given attribute
// (read-only 1, hidden 2, system 4, archive 20h; other bits are ignored). Returns the DOS handle,
// or -1 with the DOS error code kept for FERROR.
int FCREATE(const std::string& name, int attribute = 0);

// DOS error code of the last FCREATE or FCLOSE, 0 when it succeeded.
int FERROR();

// Closes a handle that FCREATE gave. True when it closed without error. A handle that FCREATE
// did not give (a table's own file, say) is refused with "invalid handle" and left open.
bool FCLOSE(int handle);

// Free bytes on the drive (0 the current drive, 1 A:, 2 B: ...): free clusters times sectors
// per cluster times the sector size, as DOS reports them; 0 for a drive that does not exist.
double DISKSPACE(int drive = 0);

// Counts the ordinary files matching the skeleton (the default directory is put in front of a
// skeleton without drive or directory), in the order DOS lists them. For the first n files,
// n being the length of the shortest array given, fills the arrays that are given (non-null,
// of kind array) with the name and extension as DOS gives them, the size in bytes and the date.
// Arrays are left untouched when nothing matches. Returns the count of all matching files.
int ADIR(const std::string& skeleton, const Value* names = nullptr, const Value* sizes = nullptr,
         const Value* dates = nullptr);

// Closes every handle FCREATE left open (at the end of the program) and forgets the last error.
void close_low_files();

// Makes FCREATE, FERROR, FCLOSE, DISKSPACE and ADIR callable from expressions held as text.
void register_low_file_functions();

}  // namespace rt
