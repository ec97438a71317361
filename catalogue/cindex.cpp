#include "catalogue/cindex.h"

#include <string>

#include "catalogue/catalogue_files.h"
#include "catalogue/index_stamp.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/screen.h"
#include "runtime/index/index.h"
#include "runtime/tables/workarea.h"

namespace catalogue {

namespace {

bool multilib_edition() {
  const rt::Value* v = rt::find_var("DATABASE");
  return v && v->is_char() && v->str == "MULTILIB";
}

}  // namespace

void CINDEX() {
  rt::Procedure proc("CINDEX");
  rt::select(kCatalogueAlias);
  rt::clear_screen();
  constexpr int kRow = 5;
  const std::string heading = "Indexing by:";
  rt::say(kRow, 0, heading);
  // The progress line grows label by label; each label goes where the previous one ended,
  // counted here so that a message on another row cannot move it.
  int column = int(heading.size()) + 1;
  auto show = [&](const std::string& label) {
    rt::say(kRow, column, label);
    column += int(label.size());
  };

  // Until every index is built anew they no longer match the tables as a set.
  drop_index_stamp();
  // A build the disk did not take leaves the old file and the area without an index.
  bool all_built = true;
  for (const LookupIndex& index : kCatalogueIndexes) {
    show(index.label);
    rt::index_on(index.key, index.file);
    all_built = all_built && rt::current_area().controlling();
  }
  rt::close_indexes();
  rt::set_index({kNameIndex});
  rt::current_area().go_top();

  rt::select(kTypesAlias);
  show(kTypesIndexLabel);
  rt::index_on(multilib_edition() ? kMultilibTypesIndexKey : kTypesIndexKey, kTypesIndexFile);
  all_built = all_built && rt::current_area().controlling();
  rt::select(kCatalogueAlias);
  if (all_built) write_index_stamp();
}

}  // namespace catalogue
