// The lookup indexes of a collection read back by a reader nobody here wrote (Perl's
// XBase::Index) and compared with the tables: each index must list every record exactly once,
// in key order, each with the key its record gives now.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/shell/shell_fixture.h"

namespace shell_test {

// The problems found in the seven lookup indexes of `folder` (below drive C:), empty when they
// all match TRUETYPE.DBF and DBTYPES.DBF there; nullopt when the reader is not installed.
// Opens the tables in work areas of its own and closes them again.
std::optional<std::vector<std::string>> independent_index_problems(const ShellPc& pc, const std::string& folder);

}  // namespace shell_test
