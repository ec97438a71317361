// The start-up test of the lookup indexes: are all seven there, and do they belong to the
// tables as they are now? An index missing (a build killed half way), one built with another
// key, or one of another catalogue (the program started in a second collection, the catalogue
// changed by another tool) would give wrong answers or end a lookup with an open error; the
// start-up rebuilds them all instead.
#pragma once

namespace catalogue {

// True when every lookup index exists, the index stamp (index_stamp.h) says they match the
// tables as they are now, and each opens, holds the key expression the index builder gives it
// and agrees with its table at its first and last entries. Where no index can be written (a
// read-only collection) a stamp that does not match is passed over and the rest decides.
// Leaves the catalogue selected with no index open and the type table with none. Cheap: a
// few status calls and a few pages per index.
bool lookup_indexes_usable();

// Removes index files' temporaries that a build killed before its end left behind.
void remove_abandoned_index_temporaries();

}  // namespace catalogue
