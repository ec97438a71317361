// The record-copy operations: APPEND FROM another table and COPY TO a text file.
#pragma once

#include <string>

namespace rt {

// APPEND FROM: appends a copy of every record of the table `name` (default ".DBF"; opened
// read-only, in physical order, deleted records included with their mark) to the current
// area. Tables with the same fields copy records whole (memo texts copied into this table's
// memo file); otherwise field by field for every name in both tables: texts cut or padded,
// numbers re-formatted ("field numeric overflow" when too wide), dates and logicals copied,
// memo texts written anew; fields the source lacks stay blank. The area ends on the last
// appended record. A source that cannot be opened raises "open error" with MODEL "USE".
// `stop_when_full`: the copy ends at the first write the disk does not take whole (the user
// went on at "disk full"), instead of asking again for every further one; the caller sees it
// in the table's failed_writes().
void append_from(const std::string& name, bool stop_when_full = false);

enum class TextFormat { kSdf, kDelimited };

// COPY TO ... SDF / DELIMITED [WITH d]: every visible record of the current area, in the
// controlling index's order, becomes one line of the text file `name` (default ".TXT"; an
// existing file is replaced), memo fields left out:
//   SDF        every field in its stored form, no separators;
//   DELIMITED  fields separated by ","; texts as d + text without trailing blanks + d; numbers,
//              dates and logicals in stored form without leading blanks; with delimiter 0 the
//              separator is a blank and no delimiters are written.
// Each line ends with CR LF; after the last line one 1Ah byte (an empty copy stays empty). The
// area is left at end-of-file. A line the disk does not take whole shows "disk full".
void copy_to_text(const std::string& name, TextFormat format, char delimiter = '"');

}  // namespace rt
