// CINDEX: builds, or rebuilds in place, the seven lookup indexes (six on the catalogue, one on
// the type table), showing on row 5 which one it is building.
#pragma once

namespace catalogue {

// On return the catalogue (CATDB) is selected, ordered by NAME.NTX and at its first entry;
// the type table has DBTYPES.NTX open.
void CINDEX();

}  // namespace catalogue
