#include "catalogue/index_check.h"

#include <string>

#include "catalogue/catalogue_files.h"
#include "catalogue/index_stamp.h"
#include "platform/dos/dos_names.h"
#include "platform/pc.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_ops.h"
#include "runtime/files/replacing_file.h"
#include "runtime/index/index_handle.h"
#include "runtime/tables/workarea.h"

namespace catalogue {

namespace {

using pc::names::upper;  // DOS upper-casing: ASCII letters only, whatever the locale

bool multilib_edition() {
  const rt::Value* v = rt::find_var("DATABASE");
  return v && v->is_char() && v->str == "MULTILIB";
}

// One index of the table in the area named by `alias`; the file is there.
bool usable(const char* alias, const char* file, const char* key) {
  rt::WorkArea* area = rt::find_area(alias);
  if (!area || !area->used()) return true;  // no table to test it against: nothing to rebuild for
  rt::NtxIndex::OpenStatus status;
  int dos_error = 0;
  std::string tried;
  std::unique_ptr<rt::NtxIndex> index = rt::NtxIndex::open(file, status, dos_error, tried);
  if (!index) return false;
  rt::CurrentAreaScope scope(area->number());
  const bool agrees = upper(index->key_text()) == upper(key) && index->agrees_with_table(*area);
  index->close();
  area->go_top();
  return agrees;
}

// True when index files can be written here: a read-only collection (a read-only mount, a
// CD-ROM) cannot have its indexes rebuilt, and uses them as they are.
bool indexes_can_be_written() {
  rt::ReplacingFile probe;
  const bool can = probe.create("NAME.NTX", "~NTX") == pc::err::kOk;
  probe.abandon();
  return can;
}

}  // namespace

bool lookup_indexes_usable() {
  for (const std::string& file : lookup_index_files())
    if (!rt::file_exists(file)) return false;
  // Changed since the indexes were last known to match, or never known to: rebuilt, unless
  // nothing can be written here; then only the test of their ends below decides.
  if (!index_stamp_matches() && indexes_can_be_written()) return false;
  for (const LookupIndex& index : kCatalogueIndexes)
    if (!usable(kCatalogueAlias, index.file, index.key)) return false;
  return usable(kTypesAlias, kTypesIndexFile, multilib_edition() ? kMultilibTypesIndexKey : kTypesIndexKey);
}

void remove_abandoned_index_temporaries() {
  rt::remove_abandoned_temporaries("~NTX");
  rt::remove_abandoned_temporaries("~STM");
}

}  // namespace catalogue
