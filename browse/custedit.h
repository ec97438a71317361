// CUSTEDIT: the record screen. Shows the current catalogue entry on a full screen and steps
// through the entries the caller put in reach (the controlling index's order, or record order,
// under the filter in force). Every lookup and the browse by type end here.
#pragma once

#include <string>

namespace browse {

// Works on the selected work area (the catalogue) from its current entry; returns when the user
// leaves with X, x or Esc, or at once when the position is at the end of the table. The
// position stays on the entry last shown.
void CUSTEDIT();

// The vendor status text shown after the vendor's name for a GOODADDRES code (29 characters).
std::string vendor_status(const std::string& goodaddres);

// The key help on row 23 of the record screen (77 characters).
inline constexpr const char* kRecordKeys =
    "N,PgDn,CR-Next P,PgUp-Previous M-More Info V-View Contents C-Copy X,Esc-Exit ";

}  // namespace browse
