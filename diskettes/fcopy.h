// FCOPY: copies the ZIP file of the current catalogue entry to a directory the user names
// (key C of the record screen).
#pragma once

namespace diskettes {

// Works on the current entry of the selected catalogue; takes no arguments.
void FCOPY();

}  // namespace diskettes
