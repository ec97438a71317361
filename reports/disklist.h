// DISKLIST: the listing by type, "TYPELIST.TXT": every entry with a library file, grouped by
// product type, with its release date, diskette number and word-wrapped description.
#pragma once

#include <string>
#include <string_view>

namespace reports {

// The two header lines under the title line: the maker's notice (34 characters) and its
// telephone and fax line (39 characters).
inline constexpr std::string_view kListingNotice = "(C) 1992 Maple Ridge Software Inc.";
inline constexpr std::string_view kListingPhones = "Phone (555) 014-2277 Fax (555) 014-2278";

// The heading line of a type group: 25 asterisks, two blanks, the type, " Files  " and
// asterisks up to 78 characters (none when the type is longer than 43 characters).
std::string type_heading(std::string_view trimmed_type);

// Writes "TYPELIST.TXT" into the current directory, in type and file-name order (the scratch
// index TEMP.NTX on "type+catname", left open as the catalogue's only index). The screen shows
// the message and one dot per type group.
//
// File layout, every line but the first begun by CR LF, no line break after the last, one 1Ah
// at the end:
//   10 blanks, "PD/Shareware File Listings for ", TITLE, "."
//   18 blanks, the notice; 15 blanks, the telephone line
//   per type: two empty lines, the heading line, the column line, 78 hyphens
//   per entry: CATNAME + ".ZIP" padded to 14, RELDATE (MM/DD/YY), 2 blanks, DISKNUM in 3
//   columns, 4 blanks, then the description as ECNPARSE writes it.
void DISKLIST();

}  // namespace reports
