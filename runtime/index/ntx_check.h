// Invariant checker for index files: reads every page reachable from the root and the free
// list and tells what breaks the layout. Used by the tests and available for diagnostics;
// it never trusts the file (each page is visited at most once, walks are bounded).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/index/ntx_pages.h"

namespace rt::ntx {

struct CheckOptions {
  // When set, every record number 1..count must occur exactly once.
  std::optional<uint32_t> record_count;
  // Equal keys must come in record-number order (true for the files this program writes).
  bool equal_keys_by_record = true;
};

struct CheckReport {
  std::vector<std::string> problems;  // empty when the file is sound
  uint64_t entries = 0;
  uint64_t pages = 0;   // key pages in the tree
  int depth = 0;        // levels from the root to the leaves
  bool ok() const { return problems.empty(); }
};

CheckReport check_index(PageIo& io, const CheckOptions& options = {});

}  // namespace rt::ntx
