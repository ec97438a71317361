#include "shell/catshell.h"

#include "platform/dos/dos_names.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/cindex.h"
#include "catalogue/index_check.h"
#include "catalogue/pending_merge.h"
#include "catalogue/table_check.h"
#include "common/drives_and_directories.h"
#include "platform/dos/dos.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/achoice.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/read.h"
#include "runtime/screen/screen.h"
#include "runtime/files/file_ops.h"
#include "runtime/index/index.h"
#include "runtime/memvars/mem_vars.h"
#include "runtime/tables/workarea.h"
#include "common/edition.h"
#include "shell/main_menu.h"

namespace shell {

namespace {

constexpr const char* kPublics[] = {"NORM",     "HI",    "REVERSE", "DRIVE",  "UPDATE",     "DATABASE",
                                    "TITLE",    "CNOTICE", "DEFZIP", "DEFZIPDRIV", "DEFWORK", "DEFZIPDIR"};

std::string text(const rt::Value& v) { return v.is_char() ? v.str : std::string(); }

using pc::names::upper;  // DOS upper-casing: ASCII letters only, whatever the locale

// The catalogue's full DOS path, taken while the start directory is still current, so that
// the merge can find the same file again after the program has moved to its own directory.
std::string catalogue_path() {
  rt::WorkArea* cat = rt::find_area(catalogue::kCatalogueAlias);
  if (!cat || !cat->used()) return "";
  std::string full;
  return pc::the().dos().canonical(cat->table()->file_name(), full) == 0 ? full : cat->table()->file_name();
}

}  // namespace

void ERRORSYS() {
  rt::reset_errors();
  rt::register_error_functions();
  rt::register_screen_functions();
  rt::tables_startup();
  rt::register_index_functions();
  rt::register_chooser_functions();
}

std::string program_directory(const std::string& path) {
  // The scan starts before the file name's last letter and its extension ".EXE". A program
  // file on the host has no extension: then only the last letter is passed over, so that a
  // name shorter than five letters is not taken for part of the directory. (For longer names
  // both starts find the same backslash.)
  const size_t name_start = path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1;
  const bool has_extension = path.find('.', name_start) != std::string::npos;
  long start = long(path.size()) - (has_extension ? 5 : 1);
  while (start > 0) {
    if (path[size_t(start) - 1] == '\\') {
      --start;
      break;
    }
    --start;
  }
  return start > 0 ? path.substr(0, size_t(start)) : std::string();
}

bool colour_scheme(bool colour_display, const std::string& argument) {
  return colour_display && argument.compare(0, 2, "/M") != 0;
}

void CATSHELL() {
  rt::Procedure proc("CATSHELL");

  // Entry: the argument, the shared variables, the edition, the two tables.
  const auto& args = pc::the().options().args;
  const bool have_argument = !args.empty();
  rt::declare_private("COLOR", have_argument ? rt::Value::chr(args.front()) : rt::Value());
  for (const char* name : kPublics) rt::declare_public(name);
  rt::set_var("CNOTICE", rt::Value::chr(""));
  rt::select(catalogue::kCatalogueArea);
  common::UPDATE();
  common::PRODNAME();
  rt::select(catalogue::kTypesArea);
  rt::use("DBTYPES", catalogue::kTypesAlias);
  rt::select(catalogue::kCatalogueArea);
  // Tables from other tools are looked at before anything writes to them.
  catalogue::check_tables();
  const std::string catalogue = catalogue_path();

  // Where to come back to, and the program's own directory.
  rt::set_var("STARTDRIVE", rt::Value::chr(dos::CURDRV()));
  rt::set_var("STARTDIR", rt::Value::chr("\\" + dos::CURDIR()));
  const std::string program = dos::_GETARGV(0);
  rt::set_var("EXEDIR", rt::Value::chr(program));
  rt::set_var("EXEDRIVE", rt::Value::chr(program.substr(0, 2)));
  dos::SETDRV(program.substr(0, 2));
  rt::set_var("EXEDIR", rt::Value::chr(program.size() > 2 ? program.substr(2) : std::string()));
  rt::set_var("EXEDIR", rt::Value::chr(program_directory(text(rt::get_var("EXEDIR")))));
  dos::CD(text(rt::get_var("EXEDIR")));

  // The colour scheme; the input fields keep row 0 free and texts compare by the right length.
  rt::set_var("COLOR", rt::Value::chr(have_argument ? upper(args.front()) : std::string(" ")));
  rt::set_scoreboard(false);
  rt::set_exact(false);
  const bool colour = colour_scheme(rt::is_colour(), text(rt::get_var("COLOR")));
  rt::set_var("NORM", rt::Value::chr(colour ? "w/b" : "w/n"));
  rt::set_var("HI", rt::Value::chr(colour ? "+gr/b" : "+wu/n"));
  rt::set_var("REVERSE", rt::Value::chr("n/w"));

  // Upkeep: pending entries, the lookup indexes, the saved path defaults. Every lookup index
  // must be there and hold the keys of the tables as they are now: a merge adds its entries
  // to indexes that matched before it; anything else that changed a table (a merge or build
  // killed half way, another program) has them rebuilt. A build that was killed leaves
  // temporaries, which go.
  catalogue::remove_abandoned_index_temporaries();
  const bool indexes_matched = catalogue::lookup_indexes_usable();
  const catalogue::MergeReport merge = catalogue::merge_pending_entries(catalogue, indexes_matched);
  rt::set_colour(text(rt::get_var("NORM")));
  const bool rebuild = merge.stamp_dropped ? !merge.indexes_kept && !catalogue::lookup_indexes_usable()
                                            : !indexes_matched;
  if (rebuild) catalogue::CINDEX();
  rt::select(catalogue::kCatalogueAlias);
  rt::close_indexes();
  rt::set_index({catalogue::kNameIndex});
  rt::current_area().go_top();
  if (rt::file_exists(catalogue::kDefaultsFile)) rt::restore_variables(catalogue::kDefaultsFile);

  main_menu();
}

}  // namespace shell
