/*
 * Turns a name given to a file operation into the DOS path to use. The name is cut to kMaxFileName
 * characters, gets the default extension when its last component has none, and gets the default
 * directory from table_settings() when it has no drive or directory. open_by_rules first tries
 * that path. Only on file or path not found, and only for a name with no drive or directory, does
 * it try the bare name in each directory search_dirs() reads from the search path.
 */
#include "runtime/files/file_names.h"

#include "runtime/screen/line_output.h"

namespace rt {

// One instance for the whole program, built on the first call; every caller reads and changes the
// same settings.
TableSettings& table_settings() {
  static TableSettings settings;
  return settings;
}

namespace {
bool is_separator(char c) { return c == '\\' || c == '/'; }
// Start of the last path component, just past the final backslash, slash or colon, or 0 when there
// is none; for "C:\DATA\X.DBF" it is 8.
size_t last_component(const std::string& name) {
  const size_t p = name.find_last_of("\\/:");
  return p == std::string::npos ? 0 : p + 1;
}
}  // namespace

bool has_extension(const std::string& name) {
  const size_t start = last_component(name);
  // The search begins at the last component, so a dot in a directory name such as "OLD.DIR\X" does
  // not count.
  const size_t dot = name.find('.', start);
  // "." and ".." are directories, not extensions.
  return dot != std::string::npos && name.find_first_not_of('.', start) != std::string::npos;
}

bool has_drive_or_dir(const std::string& name) {
  return name.find_first_of("\\/:") != std::string::npos;
}

std::string join_dir(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  const char last = dir.back();
  // A directory ending in a separator or a drive colon is joined as it is, so "A:" and "X" give
  // "A:X", not "A:\X".
  if (is_separator(last) || last == ':') return dir + name;
  return dir + "\\" + name;
}

std::string apply_name_rules(const std::string& given, const char* default_ext) {
  flush_alternate_file();  // whatever is done with this name sees the alternate file whole
  // The cut comes before the extension test, so a long name can lose its dot and then get the
  // default extension.
  std::string name = given.size() > kMaxFileName ? given.substr(0, kMaxFileName) : given;
  if (default_ext && *default_ext && !has_extension(name)) name += default_ext;
  if (!has_drive_or_dir(name)) name = join_dir(table_settings().default_dir, name);
  return name;
}

std::vector<std::string> search_dirs() {
  std::vector<std::string> dirs;
  std::string cur;
  // The appended ";" closes the last entry, so "C:\A; D:\B" gives "C:\A" and "D:\B"; entries that
  // are empty or all spaces are dropped.
  for (char c : table_settings().search_path + ";") {
    if (c == ';' || c == ',') {
      const size_t b = cur.find_first_not_of(' ');
      const size_t e = cur.find_last_not_of(' ');
      if (b != std::string::npos) dirs.push_back(cur.substr(b, e - b + 1));
      cur.clear();
    } else {
      cur += c;
    }
  }
  return dirs;
}

std::string replace_extension(const std::string& name, const char* ext) {
  const size_t start = last_component(name);
  const size_t dot = name.find('.', start);
  // Everything from the first dot of the last component is replaced, so "X.TAR.GZ" with ".DBT"
  // gives "X.DBT".
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

int open_by_rules(const std::string& given, const char* default_ext, pc::OpenMode mode, DosFile& file,
                  std::string& tried, std::string& opened) {
  tried = apply_name_rules(given, default_ext);
  opened = tried;
  int rc = file.open(tried, mode);
  // Any other error, such as access denied, is returned at once, with tried and opened both naming
  // the first attempt.
  if (rc != pc::err::kFileNotFound && rc != pc::err::kPathNotFound) return rc;
  // The search builds from the given text, not from tried, so the default directory is never in
  // front of a search candidate.
  std::string bare = given.size() > kMaxFileName ? given.substr(0, kMaxFileName) : given;
  if (has_drive_or_dir(bare)) return rc;
  if (default_ext && *default_ext && !has_extension(bare)) bare += default_ext;
  for (const std::string& dir : search_dirs()) {
    const std::string candidate = join_dir(dir, bare);
    if (file.open(candidate, mode) == pc::err::kOk) {
      opened = candidate;
      return pc::err::kOk;
    }
  }
  // When no search directory holds the file, the first attempt's error is returned and opened
  // still equals tried.
  return rc;
}

}  // namespace rt
