// Where the memory file (and the screen file) goes: the directory list, entries separated by
// ";", each a drive and a directory, an existing file or a file to create; the first entry
// that is usable, on a valid drive with room enough, takes the file. In a directory the file
// is named from the time of day.
#include <cctype>
#include <cstdio>

#include "platform/dos/dos_names.h"
#include "platform/pc.h"
#include "runner/runner.h"
#include "runner/runner_state.h"

namespace runner::detail {

namespace {

enum class Kind { kDirectory, kNamedFile, kNewFile, kUnusable };

constexpr uint16_t kSearchFiles = 0x07 | 0x20;  // read-only, hidden, system, archive
constexpr uint16_t kSearchAll = 0x07 | 0x10;    // read-only, hidden, system, directory

// DOS find first on `path`: 0 and the attributes found, or the DOS error.
int find(const std::string& path, uint16_t attributes, uint8_t& found) {
  State& s = state();
  put_text(at::kPath, path);
  dos({.ax = 0x1A00, .dx = at::kTransferArea, .ds = s.seg});
  const pc::Regs r = dos({.ax = 0x4E00, .cx = attributes, .dx = at::kPath, .ds = s.seg});
  if (r.carry) return r.ax;
  found = pc::the().machine().peek8(s.seg, uint16_t(at::kTransferArea + 0x15));
  return 0;
}

std::vector<std::string> entries(const std::string& list) {
  std::vector<std::string> out;
  std::string cur;
  bool started = false;
  for (char c : list) {
    if (c == ';') {
      out.push_back(cur);
      cur.clear();
      started = false;
    } else if (c == '\r' || c == '\n') {
      if (started) {  // ends the entry; skipped at the start of one
        out.push_back(cur);
        cur.clear();
        started = false;
      }
    } else {
      cur += c;
      started = true;
    }
  }
  if (started || !cur.empty() || out.empty()) out.push_back(cur);
  return out;
}

std::string time_name() {
  const pc::Regs t = dos({.ax = 0x2C00});
  char name[9];
  std::snprintf(name, sizeof name, "%02X%02X%02X%02X", t.dh(), t.dl(), t.ch(), t.cl());
  return name;
}

}  // namespace

int place_file(const std::string& list, uint32_t paragraphs_needed, bool generated_name,
               std::string& path, int& handle) {
  State& s = state();
  std::vector<std::string> list_entries = entries(list);
  bool fallback = false;
  int reason = kNoDirectory;
  for (size_t i = 0; i < list_entries.size(); ++i) {
    const std::string& entry = list_entries[i];
    const uint8_t current = dos({.ax = 0x1900}).al();
    char drive = char('A' + current);
    std::string rest = entry;
    if (entry.size() >= 2 && std::isalpha(uint8_t(entry[0])) && entry[1] == ':') {
      drive = pc::names::upper(entry[0]);
      rest = entry.substr(2);
    }
    const uint8_t drive_number = uint8_t(drive - 'A' + 1);
    std::string directory = rest;
    if (rest.empty() || rest[0] != '\\') {
      const pc::Regs cd = dos({.ax = 0x4700, .dx = drive_number, .si = at::kDirectory, .ds = s.seg});
      if (cd.carry) {
        reason = kBadDrive;
        continue;
      }
      const std::string cur = get_text(s.seg, at::kDirectory, 64);
      directory = "\\" + cur + (cur.empty() ? "" : "\\") + rest;
    }
    if (directory.size() > 64) return kNoDirectory;
    std::string full = std::string(1, drive) + ":" + directory;

    Kind kind = Kind::kUnusable;
    if (directory == "\\" || rest.empty()) {
      kind = Kind::kDirectory;
    } else {
      const bool trailing = directory.back() == '\\';
      uint8_t attributes = 0;
      const int e = find(trailing ? full.substr(0, full.size() - 1) : full, kSearchAll, attributes);
      if (e == 0)
        kind = (attributes & 0x10) ? Kind::kDirectory : trailing ? Kind::kUnusable : Kind::kNamedFile;
      else if ((e == 2 || e == 18) && !trailing)
        kind = Kind::kNewFile;
    }
    if (kind == Kind::kUnusable) {
      reason = kNoDirectory;
      continue;
    }

    const pc::Regs f = dos({.ax = 0x3600, .dx = drive_number});
    if (f.ax == 0xFFFF) {
      reason = kBadDrive;
      continue;
    }
    const uint32_t free_paragraphs = uint32_t(f.cx / 16) * f.ax * f.bx;
    if (free_paragraphs < paragraphs_needed) {
      reason = kNoRoom;
      continue;
    }
    if (kind == Kind::kNamedFile && generated_name) {
      reason = kFileExists;
      continue;
    }
    if (kind == Kind::kDirectory) {
      if (full.back() != '\\') full += '\\';
      if (!generated_name) return kNoDirectory;
      std::string candidate;
      uint8_t ignored = 0;
      do candidate = full + time_name();
      while (find(candidate, kSearchFiles, ignored) == 0);
      full = candidate;
    }
    put_text(at::kPath, full);
    const pc::Regs c = dos({.ax = 0x3C00, .cx = 0, .dx = at::kPath, .ds = s.seg});
    if (c.carry) {
      if (kind == Kind::kDirectory) return c.ax;
      // A named file that cannot be made: the next entry, and after the last one the
      // current directory of the current drive.
      if (i + 1 == list_entries.size() && !fallback) {
        fallback = true;
        list_entries.push_back("");
      }
      reason = c.ax;
      continue;
    }
    path = full;
    handle = c.ax;
    return 0;
  }
  return reason;
}

}  // namespace runner::detail
