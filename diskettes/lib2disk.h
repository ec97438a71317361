// LIB2DISK: the diskette set builder, started from the diskette screen of the main menu.
#pragma once

#include <string>

namespace diskettes {

// Builds the diskette library of the given kind ("35HD": 3.5-inch high density) from the
// ZIP archives at DEFZIPDRIV + DEFZIPDIR.
void LIB2DISK(const std::string& kind);

}  // namespace diskettes
