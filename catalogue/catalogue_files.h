// The catalogue's companion files: the lookup indexes with their key expressions as stored in
// the index headers, and the names of the pending-entry and variable files.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace catalogue {

// The work areas' aliases: the catalogue in area 1, the type table in area 2.
inline constexpr const char* kCatalogueAlias = "CATDB";
inline constexpr const char* kTypesAlias = "DBTYPES";
inline constexpr int kCatalogueArea = 1;
inline constexpr int kTypesArea = 2;

struct LookupIndex {
  const char* label;  // what the index builder shows while building it
  const char* key;    // key expression ("uppe" is UPPER cut to four letters)
  const char* file;
};

// The six catalogue indexes in the order the index builder makes them.
inline constexpr std::array<LookupIndex, 6> kCatalogueIndexes = {{
    {"type", "uppe(type)", "TYPE"},
    {", name", "uppe(name)", "NAME"},
    {", vendor", "uppe(vendor)", "VENDOR"},
    {", filename", "catname", "LIBNAME"},
    {", date", "reldate", "RELDATE"},
    {", change date", "adddate", "ADDDATE"},
}};

// The type table's index.
inline constexpr const char* kTypesIndexLabel = ", typedefs";
inline constexpr const char* kTypesIndexKey = "uppe(type)";
inline constexpr const char* kMultilibTypesIndexKey = "library+uppe(type)";
inline constexpr const char* kTypesIndexFile = "DBTYPES";

// The seven lookup index files with their extension: the six catalogue indexes in build
// order, then the type table's.
inline std::vector<std::string> lookup_index_files() {
  std::vector<std::string> files;
  for (const LookupIndex& index : kCatalogueIndexes) files.push_back(std::string(index.file) + ".NTX");
  files.push_back(std::string(kTypesIndexFile) + ".NTX");
  return files;
}

// Start-up tests for this one; when it is missing every lookup index is rebuilt.
inline constexpr const char* kNameIndexFile = "name.ntx";
inline constexpr const char* kNameIndex = "NAME";

inline constexpr const char* kDefaultsFile = "default.mem";
inline constexpr const char* kZipSourceFile = "ZIPSOURC.MEM";

}  // namespace catalogue
