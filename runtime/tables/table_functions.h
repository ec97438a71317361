// The table functions that expressions call by name: EOF(), BOF(), FOUND(), DELETED(),
// RECNO(), RECCOUNT() and LASTREC(), FCOUNT(), FIELDNAME(n), ALIAS([n]), SELECT([alias]),
// USED(), FILE(name), and LOCK(), RLOCK(), FLOCK() (always true: tables are used exclusively).
// An area without a table gives .F., 0 or "" rather than an error.
#pragma once

namespace rt {

void register_table_functions();

}  // namespace rt
