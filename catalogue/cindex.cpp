#include "catalogue/cindex.h"

#include <string>

#include "catalogue/catalogue_files.h"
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

  for (const LookupIndex& index : kCatalogueIndexes) {
    show(index.label);
    rt::index_on(index.key, index.file);
  }
  rt::close_indexes();
  rt::set_index({kNameIndex});
  rt::current_area().go_top();

  rt::select(kTypesAlias);
  show(kTypesIndexLabel);
  rt::index_on(multilib_edition() ? kMultilibTypesIndexKey : kTypesIndexKey, kTypesIndexFile);
  rt::select(kCatalogueAlias);
}

}  // namespace catalogue
