// The host's conventions for the program's arguments: --help and --version print and end the
// program before anything starts; every other argument is the DOS program's own (/M).
#pragma once

#include <cstdio>
#include <optional>

namespace shell {

// The program's name: on the host (in its messages) and in DOS (its memory block).
inline constexpr const char* kProgramName = "catshell";

// The exit code when the arguments ask for a host answer (usage, version, or an unknown
// "--" option, reported on `err`); none when the program should start.
std::optional<int> host_option(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace shell
