// The main menu's ways into the record screen: the lookups, the free-text search, the review
// of update entries and the browse by type. Each positions the catalogue (work area CATDB),
// shows the record viewer or its not-found message, and returns to the menu.
#pragma once

namespace shell {

void text_lookup(char choice);  // "1" name, "2" vendor, "4" library file name
void type_lookup();             // "3": through the type picker
void date_lookup(char choice);  // "5" release date, "6" change date
void browse_by_type();          // "7"
void free_text_search();        // "8"
void review_updates();          // "N" (update edition only)

}  // namespace shell
