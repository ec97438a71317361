// What differs between editions of the catalogue. The rest of the program reads the values
// the two edition-setting procedures put into the public variables UPDATE, DATABASE and TITLE.
#pragma once

#include <string>

namespace common {

struct Edition {
  // True in an update edition: the main menu offers "N" and disk numbers are update disks.
  bool update = false;
  // DATABASE: the edition's database name; "MULTILIB" is the multi-library edition.
  std::string database = "TrueType";
  // The catalogue table, opened under the alias CATDB.
  std::string table = "TRUETYPE";
  // TITLE: 30 characters naming the collection.
  std::string title = "The TrueType Shareware Catalog";
};

// The edition this program is built as (the TrueType edition unless a test replaced it).
const Edition& edition();
// Replaces the edition for the rest of the run (tests of other editions).
void set_edition(const Edition& e);
// Puts this program's own edition back.
void reset_edition();

// UPDATE: sets the public UPDATE to the edition flag.
void UPDATE();
// PRODNAME: opens the catalogue in the current work area under the alias CATDB and sets
// DATABASE and TITLE.
void PRODNAME();

// True when DATABASE holds "MULTILIB".
bool multilib();

}  // namespace common
