// CREPORT: the reports and conversion menu of main menu choice "0".
#pragma once

namespace reports {

// The menu loop, on the catalogue (CATDB), with every file written into the current
// directory (the program's):
//   1  the listing by type, TYPELIST.TXT (DISKLIST); leaves TEMP.NTX ("type+catname") open
//   2  the report by diskette number, DISKLIST.TXT: from diskette 1 to the end in diskette
//      order, one line per entry: DISKNUM in 3 columns, blank, CATNAME as stored, blank, the
//      first 65 characters of DESCRIPTIO; each line begun by CR LF, 1Ah at the end
//   3  DATABASE.COL, every non-memo field in stored form (copy to text file, SDF)
//   4  DATABASE.DEL, the same delimited with double quotes
//   5  README copied unchanged to the printer PRN
//   6  README shown by the text viewer
//   R, Enter alone or Esc: back to the main menu.
// Choices 2 to 4 first ask whether to take only the entries on a library diskette
// ("disknum<>0"); 3 and 4 follow the order of the index in force, which is none on entering
// the menu and after choice 2, and TEMP.NTX after choice 1. The filter is cleared after every
// choice. A missing README gives a message and waits for a key.
void CREPORT();

}  // namespace reports
