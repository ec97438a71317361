// The stamp of the lookup indexes, INDEXES.STM in the program's directory: it says "these seven
// index files hold exactly the keys of these two tables". It is written only at moments when
// that is known to be true and on the disk (an index build just ended; the program ends after a
// merge added its entries to every index) and removed, durably, before anything changes a
// table or an index. It holds the change
// stamp (size and the host's times of last change, to the nanosecond) of both tables and of
// every index file at that moment.
//
// At start a stamp that is missing or differs from the files means that the indexes cannot be
// trusted: a build or merge was killed half way, another program changed a table (a record
// appended, removed or renamed), or another catalogue's index was put in place. Checking it
// costs a few file status calls, whatever the size of the catalogue.
//
// File format: text lines ended by CR LF:
//   CATSHELL INDEXES 1
//   <file> <size> <modified ns> <changed ns>      one line per table and index file, in order:
//                                                 CATALOGUE, TYPES, then the seven index files
//   END
#pragma once

namespace catalogue {

// True when the stamp is there, whole, and every file is as it notes. Needs the two tables open
// in their work areas.
bool index_stamp_matches();

// Notes the tables and index files as they are now. The index files are closed or unchanged
// since their last write. False when the stamp could not be written (no stamp then).
bool write_index_stamp();

// For indexes brought up to date in place, whose pages may not be on the disk yet: when the
// program ends (in order, before the tables close) the lookup index files are committed and
// then the stamp is written. Until then there is no stamp, so a kill or a power loss before it
// has the indexes rebuilt at the next start.
void write_index_stamp_at_end();

// Removes the stamp and makes its removal durable; a stamp promised for the end is not written.
void drop_index_stamp();

}  // namespace catalogue
