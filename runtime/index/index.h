// The index commands of a work area: INDEX ON, SET INDEX TO, closing indexes, SEEK, and the
// INDEXKEY() function. The first open index of an area controls its order (go top, go bottom,
// skip); every open index is kept up to date when records are appended or changed.
#pragma once

#include <source_location>
#include <string>
#include <vector>

#include "runtime/expr/value.h"

namespace rt {

// Program-wide settings read here.
struct IndexSettings {
  bool soft_seek = false;  // SET SOFTSEEK: a seek that finds nothing stops at the next greater key
  bool unique = false;     // SET UNIQUE: stored in the header of new indexes
};
IndexSettings& index_settings();

// INDEX ON key TO file: closes the current area's indexes, keys every record (1 .. count, in
// physical order, filter and deletion marks not consulted) with the key expression, sorts the
// keys and writes the index file (default ".NTX") whole in place of any file of that name, then
// makes it the only open index and goes to the top. The key's kind and length come from its
// value on the blank end-of-file record: character its length (at most 250 bytes are kept),
// date 8, number its display width and decimals, logical 1. A length of 0 raises "zero length
// index key"; a file that cannot be made raises "open error" with MODEL "INDEX ON". When the
// file cannot be written whole ("disk full" and going on) the old file stays and the area is
// left without an index.
void index_on(const std::string& key_expr, const std::string& file_name,
              std::source_location loc = std::source_location::current());

// SET INDEX TO files: opens them (default ".NTX") after the ones already open (15 at most);
// when the area had none, the first becomes the controlling index and the area goes to the
// top. A file that cannot be opened, or is no index file, raises "open error" with MODEL
// "SET INDEX"; abandoning it leaves the files not yet opened unopened.
void set_index(const std::vector<std::string>& file_names,
               std::source_location loc = std::source_location::current());

// Closes every index of the current area.
void close_indexes(std::source_location loc = std::source_location::current());

// SEEK key: a character key is searched as it is (its length is the search length), a number
// is formatted to the controlling index's key width and decimals, a date as YYYYMMDD. Found:
// the area goes to the first entry whose key begins with it. Not found: end-of-file, or with
// soft seek the first greater entry (end-of-file when none). With a filter, skip-deleted or
// soft seek the area then moves on to the first visible record and found is tested again on
// its key. Without a controlling index: "type mismatch".
void seek(const Value& key, std::source_location loc = std::source_location::current());

// Brings index files of the current area's table up to date with records first..last, which
// were appended while they were closed: opens them, reads each record once for the keys of
// all of them, adds the keys, closes them. The new pages are in the host's cache; a DOS commit
// of each file puts them on the disk.
// Raises nothing: false when a file could not be opened, is damaged or the disk did not take
// it whole; the files must then be built anew before they are trusted.
bool index_add_records(const std::vector<std::string>& file_names, uint32_t first, uint32_t last);

// INDEXKEY(n): the key expression of the n-th open index of the current area (0: the
// controlling one), "" when there is none.
std::string index_key(int n);

// Makes INDEXKEY() callable from expressions.
void register_index_functions();

}  // namespace rt
