// What the unzip adapter makes of an entry's name. A name taken from an archive is only data:
// it decides whether the entry may be written and under which DOS name, nothing else.
#pragma once

#include <set>
#include <string>

namespace unzip {

// A name that would leave the current directory: empty, absolute ("/x", "\x"), with a drive
// letter ("C:x") or with a ".." component (either slash separates components).
bool leaves_directory(const std::string& name);

// The DOS name an entry's file gets: the last component of its name as 8.3 in upper case,
// bytes DOS cannot hold as "_", "FILE" for an empty base; a name already in `taken` gets a
// "~n" ending. The name returned is added to `taken`.
std::string dos_name(const std::string& entry, std::set<std::string>& taken);

// The name as it may be shown on the screen: control bytes become "?", so that a name cannot
// move the cursor, ring the bell or clear the screen.
std::string printable(const std::string& name);

}  // namespace unzip
