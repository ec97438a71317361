/*
 * Carries out FILE(), ERASE, COPY FILE, RUN and CREATE on the running PC's DOS, with each name
 * first passed through the file-name rules. A failure the user may retry is handled in a loop: the
 * DOS error is stored with set_dos_error, an error is raised, and the step is repeated only while
 * the error procedure answers retry. file_exists never raises, and copy_file checks its open and
 * create but not its writes.
 */
#include "runtime/files/file_ops.h"

#include <vector>

#include "platform/pc.h"
#include "platform/dos/process.h"
#include "runtime/errors/errors.h"
#include "runtime/screen/line_output.h"
#include "runtime/files/file_names.h"
#include "runtime/tables/table.h"

namespace rt {

namespace {
pc::Dos& dos() { return pc::the().dos(); }

constexpr size_t kCopyChunk = 8192;
constexpr size_t kMaxRunText = 121;

// find_first with attribute 0 skips directory, hidden and system entries, so a single hit answers
// the question, wildcards included.
bool any_ordinary_file(const std::string& pattern) {
  pc::FindState state;
  pc::FindEntry entry;
  // Attribute 0: ordinary files only (read-only and archive ones included).
  return dos().find_first(pattern, 0, state, entry) == pc::err::kOk;
}
}  // namespace

// The search path is tried after any miss in the default directory, not only after a not-found
// error as in open_by_rules.
bool file_exists(const std::string& given) {
  const std::string name = apply_name_rules(given, "");
  if (any_ordinary_file(name)) return true;
  // No default extension is added, because FILE() uses none.
  const std::string bare = given.substr(0, kMaxFileName);
  if (has_drive_or_dir(bare)) return false;
  for (const std::string& dir : search_dirs())
    if (any_ordinary_file(join_dir(dir, bare))) return true;
  return false;
}

void erase_file(const std::string& given) {
  const std::string name = apply_name_rules(given, "");
  for (;;) {
    const int rc = dos().remove(name);
    // A missing file or path counts as done; any other error repeats the remove only when the user
    // retries.
    if (rc == pc::err::kOk || rc == pc::err::kFileNotFound || rc == pc::err::kPathNotFound) return;
    set_dos_error(rc);
    if (raise_open(name, "", rc).outcome != Outcome::kRetry) return;
  }
}

void copy_file(const std::string& source, const std::string& target) {
  DosFile in;
  for (;;) {
    std::string tried, opened;
    // The error shows tried, the name the rules built before any search directory was tried.
    const int rc = open_by_rules(source, "", pc::OpenMode::kRead, in, tried, opened);
    if (rc == pc::err::kOk) break;
    set_dos_error(rc);
    if (raise_open(tried, "", rc).outcome != Outcome::kRetry) return;
  }
  DosFile out;
  // The target is never searched for along the path; it is created at the name the rules build,
  // and an existing file is replaced.
  const std::string target_name = apply_name_rules(target, "");
  for (;;) {
    const int rc = out.create(target_name);
    if (rc == pc::err::kOk) break;
    set_dos_error(rc);
    if (raise_open(target_name, "", rc).outcome != Outcome::kRetry) return;
  }
  std::vector<uint8_t> chunk(kCopyChunk);
  for (;;) {
    size_t got = 0;
    // The loop stops on a read error or at end of file (0 bytes read); a short read still writes
    // what it got.
    if (dos().read(in.handle(), chunk.data(), chunk.size(), got) != pc::err::kOk || got == 0) break;
    size_t put = 0;
    dos().write(out.handle(), chunk.data(), got, put);  // unchecked, as a printer may be off line
  }
}

void run_command(const std::string& command) {
  const std::string text = command.substr(0, kMaxRunText);
  flush_alternate_file();  // the command may read the file
  for (;;) {
    // Only a negative result counts as failing to start; the command's own outcome is not
    // examined.
    if (pc::run_command(text) >= 0) break;
    if (raise_misc("RUN error", "").outcome != Outcome::kRetry) break;
  }
  // The cursor is moved whether the command ran or the user gave up.
  pc::the().video().set_cursor(23, 0);
}

void create_table(const std::string& name, const std::vector<dbf::FieldSpec>& fields) {
  dbf::Layout layout;
  // The layout is checked before any file is touched, so a bad field list leaves an existing table
  // as it was.
  if (dbf::make_layout(fields, layout) != dbf::LayoutStatus::kOk) {
    raise_misc("type mismatch", "CREATE");
    return;
  }
  for (;;) {
    const Table::OpenResult r = Table::create(name, layout);
    if (r.dos_error == 0) return;
    set_dos_error(r.dos_error);
    if (raise_open(r.file_name, "CREATE", r.dos_error).outcome != Outcome::kRetry) return;
  }
}

}  // namespace rt
