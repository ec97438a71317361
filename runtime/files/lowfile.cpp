// Low-level file and disk functions over the small PC's DOS.
#include "runtime/files/lowfile.h"

#include <algorithm>
#include <set>

#include "platform/dos/dos.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/expr.h"
#include "runtime/screen/line_output.h"
#include "runtime/files/file_names.h"

namespace rt {

namespace {

// Handles that FCREATE gave and FCLOSE has not closed yet, on the PC that gave them.
// While any is open, a closer makes the end of the program close them.
struct LowFiles {
  // The PC whose handles these are; low_files resets the whole record when a different PC, or
  // none, is running.
  const pc::PC* owner = nullptr;
  // Handles from FCREATE not yet closed; FCLOSE accepts only these.
  std::set<int> open;
  int last_error = 0;
  // Id from add_closer, 0 while none is registered; a single closer serves every open handle.
  int closer = 0;
};

LowFiles& low_files() {
  static LowFiles files;
  // This is nullptr when no PC is booted, so a record made under one PC is dropped once that PC is
  // gone or replaced.
  const pc::PC* now = pc::booted() ? &pc::the() : nullptr;
  if (files.owner != now) {  // a new PC knows nothing of the old one's handles
    if (files.closer != 0) remove_closer(files.closer);
    files = LowFiles{};
    files.owner = now;
  }
  return files;
}

void opened(LowFiles& files, int handle) {
  files.open.insert(handle);
  // A closer is registered with the first open handle only; later handles share it.
  if (files.closer == 0) files.closer = add_closer(closing_order::kFiles, [] { close_low_files(); });
}

void closed(LowFiles& files, int handle) {
  files.open.erase(handle);
  // The closer goes with the last handle, so the end of the program has nothing left to close.
  if (files.open.empty() && files.closer != 0) {
    remove_closer(files.closer);
    files.closer = 0;
  }
}

// FCREATE masks the requested attribute with these bits, so a directory or volume bit never
// reaches DOS.
constexpr uint8_t kCreatableAttributes =
    pc::attr::kReadOnly | pc::attr::kHidden | pc::attr::kSystem | pc::attr::kArchive;

int32_t day_of(uint16_t dos_date) {
  // A DOS date packs years since 1980 in bits 9 to 15, the month in bits 5 to 8 and the day in
  // bits 0 to 4; 0x3021 gives year 1980+24, month 1, day 1.
  return julian(1980 + (dos_date >> 9), (dos_date >> 5) & 0x0F, dos_date & 0x1F);
}

// Stores `v` into element i (from 0) of an array value given to ADIR.
void store(const Value* array, size_t i, Value v) {
  // An index past the end of the array, or a value that is not an array, is passed over without
  // error.
  if (array && array->is_array() && array->arr && i < array->arr->size()) (*array->arr)[i] = std::move(v);
}

bool usable(const Value* array) { return array && array->is_array() && array->arr; }

double number_or(const std::vector<Value>& args, size_t i, double fallback) {
  return i < args.size() && args[i].is_num() ? args[i].num : fallback;
}

}  // namespace

int FCREATE(const std::string& name, int attribute) {
  flush_alternate_file();
  LowFiles& files = low_files();
  int handle = -1;
  // uint8_t keeps only the low byte before the mask, so an attribute of 0x121 becomes 0x21.
  files.last_error = pc::the().dos().create(name, uint8_t(attribute) & kCreatableAttributes, handle);
  // On failure the handle is not recorded and no closer is added; -1 goes back to the caller.
  if (files.last_error != pc::err::kOk) return -1;
  opened(files, handle);
  return handle;
}

int FERROR() { return low_files().last_error; }

bool FCLOSE(int handle) {
  LowFiles& files = low_files();
  // A handle FCREATE never gave, or one already closed, is refused without calling DOS.
  if (files.open.count(handle) == 0) {
    files.last_error = pc::err::kInvalidHandle;
    return false;
  }
  // The handle is forgotten before DOS closes it, so even a failed close removes it, and a second
  // FCLOSE on it is refused.
  closed(files, handle);
  files.last_error = pc::the().dos().close(handle);
  return files.last_error == pc::err::kOk;
}

double DISKSPACE(int drive) {
  // A negative drive gives 0 at once; a drive DOS rejects also gives 0.
  if (drive < 0) return 0;
  pc::DiskFree info;
  if (pc::the().dos().disk_free(drive, info) != pc::err::kOk) return 0;
  return double(info.free_bytes());
}

int ADIR(const std::string& skeleton, const Value* names, const Value* sizes, const Value* dates) {
  std::string pattern = skeleton;
  const std::string& default_dir = table_settings().default_dir;
  // Unlike the name rules, the skeleton is neither cut nor searched for along the path; only the
  // default directory is added.
  if (!default_dir.empty() && !has_drive_or_dir(pattern)) pattern = join_dir(default_dir, pattern);

  // room is the length of the shortest usable array, or SIZE_MAX when none is given, so with
  // arrays of 3 and 5 elements only the first 3 matches are stored.
  size_t room = SIZE_MAX;
  for (const Value* a : {names, sizes, dates})
    if (usable(a)) room = std::min(room, a->arr->size());

  pc::Dos& dos = pc::the().dos();
  pc::FindState state;
  pc::FindEntry entry;
  int count = 0;
  for (int rc = dos.find_first(pattern, 0, state, entry); rc == pc::err::kOk; rc = dos.find_next(state, entry)) {
    if (entry.attributes & (pc::attr::kDirectory | pc::attr::kVolume | pc::attr::kHidden | pc::attr::kSystem))
      continue;  // only ordinary files count
    // count grows for every ordinary file, even past room, so the result is the full number of
    // matches.
    const size_t i = size_t(count++);
    if (i >= room) continue;
    store(names, i, Value::chr(entry.name));
    store(sizes, i, Value::number(double(entry.size)));
    store(dates, i, Value::day(day_of(entry.stamp.date)));
  }
  return count;
}

void close_low_files() {
  LowFiles& files = low_files();
  // The set is moved out and the record cleared before any close, so the record is already empty
  // while DOS closes each handle.
  const std::set<int> handles = std::move(files.open);
  files.open.clear();
  if (files.closer != 0) remove_closer(files.closer);  // harmless when it is the one running
  files.closer = 0;
  files.last_error = 0;
  // Without a booted PC the handles are only forgotten, not closed.
  if (pc::booted())
    for (int handle : handles) pc::the().dos().close(handle);
}

void register_low_file_functions() {
  register_function("FCREATE", [](std::vector<Value>& args) {
    // A missing or non-text name becomes "", and a missing attribute becomes 0.
    const std::string name = !args.empty() && args[0].is_char() ? args[0].str : "";
    return Value::number(FCREATE(name, int(number_or(args, 1, 0))));
  });
  register_function("FERROR", [](std::vector<Value>&) { return Value::number(FERROR()); });
  register_function("FCLOSE", [](std::vector<Value>& args) {
    // A missing or non-numeric handle becomes -1, which FCLOSE refuses unless it is in the open
    // set.
    return Value::boolean(FCLOSE(int(number_or(args, 0, -1))));
  });
  register_function("DISKSPACE", [](std::vector<Value>& args) {
    return Value::number(DISKSPACE(int(number_or(args, 0, 0))));
  });
  register_function("ADIR", [](std::vector<Value>& args) {
    // Without a text skeleton, "*.*" lists every ordinary file; arguments 1 to 3 are passed as
    // pointers so ADIR fills the arrays they hold.
    const std::string skeleton = !args.empty() && args[0].is_char() ? args[0].str : "*.*";
    auto arg = [&](size_t i) { return i < args.size() ? &args[i] : nullptr; };
    return Value::number(ADIR(skeleton, arg(1), arg(2), arg(3)));
  });
}

}  // namespace rt
