// Name rules of the small PC's DOS: which bytes a file name may hold, upper-casing, the DOS
// form of wildcard matching, and the reserved device names.
//
// A DOS name is a base name and an optional extension separated by the last ".". Names taken
// from host folders may be longer than 8.3; every other rule is DOS's.
#pragma once

#include <string>

namespace pc::names {

// ASCII letters to upper case; every other byte (code page 437 included) is kept. This is the
// one upper case of the program: the C library's toupper follows the host's locale, which
// would change code page 437 bytes.
inline char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
std::string upper(std::string s);

// Bytes DOS refuses in a file name: control characters, blank and " * + , / : ; < = > ? [ \ ] |
bool forbidden_char(unsigned char c);

// A name that may stand as one path component: not empty, no forbidden byte, at most one
// base and one extension, neither part empty except an empty extension ("README", "A.B").
// "." and ".." are path steps, not names, and are refused here.
bool valid_name(const std::string& name);

// Same, but "*" and "?" are allowed (a find pattern).
bool valid_pattern(const std::string& pattern);

// DOS wildcard matching, without regard to case. Base and extension are matched separately:
// "*" matches the rest of its part, "?" matches one character or nothing at the part's end,
// and a pattern without "." asks for an empty extension ("*.*" matches every name, "*" only
// names without extension). "." and ".." match as a base "." or ".." with no extension.
bool wildcard_match(const std::string& pattern, const std::string& name);

// The name a file gets from a target pattern, as REN and COPY make it: base and extension
// separately, a "?" takes the file's character at its place (none beyond its end), a "*" the
// rest of the file's part, other characters stand as they are ("*.BAK" turns "A.TXT" into
// "A.BAK", "??X.*" turns "ABC.TXT" into "ABX.TXT").
std::string name_from_pattern(const std::string& name, const std::string& pattern);

// The reserved device a name stands for ("PRN", "PRN.TXT", "lpt1" -> "PRN"; "NUL"; "CON";
// "AUX", "COM1".."COM4" -> "AUX"), or "" for an ordinary name.
std::string device_name(const std::string& name);

}  // namespace pc::names
