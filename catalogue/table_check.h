// The start-up test of the two tables, before anything writes to them. Tables come from other
// tools too, and not every file is whole:
//   - a table that lacks a field the program reads is refused: one message names the file and
//     every missing field, and the program ends (exit code 1) with nothing changed, instead
//     of ending later in the middle of a lookup with "undefined identifier";
//   - a table that holds fewer records than its header counts (a file cut short) is named
//     with both numbers; the user goes on with the records present (Y) or leaves (N, Esc).
#pragma once

#include <string>
#include <vector>

namespace catalogue {

// The fields the program reads from each table.
const std::vector<std::string>& catalogue_fields();
const std::vector<std::string>& type_table_fields();

void check_tables();

}  // namespace catalogue
