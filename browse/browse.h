// BROWSE: the directory browser. Shows the catalogue as a table, one entry per line (type,
// name, release date, archive size), so that the user can scroll through it and pick an entry
// for the record screen.
#pragma once

namespace browse {

// Works on the selected catalogue in its current order from the current entry. Returns when
// the user presses Enter (the highlighted entry is picked) or Esc (LASTKEY() is 27); the
// position is the entry that was highlighted.
void BROWSE();

}  // namespace browse
