/*
 * Keeps a stamp file that says whether the lookup index files still belong to the two tables as
 * they are now. files_now gathers the current change stamps of the catalogue and type tables
 * (through their work areas) and of each lookup index file (through a DOS status call), and
 * stamp_text turns them into one fixed text. index_stamp_matches compares that text byte for byte
 * with the file read back. write_index_stamp puts the text in place through a replacing file, and
 * write_index_stamp_at_end defers that write to a single closer. drop_index_stamp cancels that
 * deferred write through the shared flag and removes the file durably.
 */
#include "catalogue/index_stamp.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue_files.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/files/dos_file.h"
#include "runtime/files/replacing_file.h"
#include "runtime/tables/workarea.h"

namespace catalogue {

namespace {

constexpr const char* kStampFile = "INDEXES.STM";
constexpr const char* kFirstLine = "CATSHELL INDEXES 1";

struct Line {
  std::string name;
  pc::FileStamp stamp;
};

// False when the alias has no work area, the area has no table, or the table gives no stamp.
bool table_stamp(const char* alias, pc::FileStamp& out) {
  rt::WorkArea* area = rt::find_area(alias);
  return area && area->table() && area->table()->stamp(out);
}

// The files as they are now, in the stamp's order; false when one has no stamp (missing, not
// on a host folder).
bool files_now(std::vector<Line>& lines) {
  lines.clear();
  pc::FileStamp s;
  if (!table_stamp(kCatalogueAlias, s)) return false;
  lines.push_back({"CATALOGUE", s});
  if (!table_stamp(kTypesAlias, s)) return false;
  lines.push_back({"TYPES", s});
  for (const std::string& file : lookup_index_files()) {
    if (pc::the().dos().file_stamp(file, s) != pc::err::kOk) return false;
    lines.push_back({file, s});
  }
  return true;
}

// Each line is the name, size, modified and changed nanoseconds, separated by spaces. For example,
// a 2048-byte TYPES table gives "TYPES 2048 <modified> <changed>".
std::string stamp_text(const std::vector<Line>& lines) {
  std::string text = std::string(kFirstLine) + "\r\n";
  char buf[160];
  for (const Line& l : lines) {
    std::snprintf(buf, sizeof buf, "%s %" PRIu64 " %" PRId64 " %" PRId64 "\r\n", l.name.c_str(), l.stamp.size,
                  l.stamp.modified_ns, l.stamp.changed_ns);
    text += buf;
  }
  return text + "END\r\n";
}

std::string read_stamp_file() {
  rt::DosFile f;
  if (f.open(kStampFile, pc::OpenMode::kRead) != pc::err::kOk) return "";
  // Reads at most 4096 bytes and cuts the text to what read_at returned, so a short read fails the
  // comparison instead of comparing zero padding.
  std::string text(size_t(std::min<uint64_t>(f.size(), 4096)), '\0');
  size_t done = 0;
  if (f.read_at(0, text.data(), text.size(), done) != pc::err::kOk) return "";
  text.resize(done);
  return text;
}

// Set by write_index_stamp_at_end and cleared by drop_index_stamp and by the closer, so a drop
// after the promise cancels the write without removing the closer.
bool g_stamp_at_end = false;
// Handle of the registered closer, 0 while none is registered.
int g_closer = 0;

// The lookup index files' pages on the disk; false when one could not be committed.
bool commit_index_files() {
  for (const std::string& file : lookup_index_files()) {
    rt::DosFile f;
    if (f.open(file, pc::OpenMode::kRead) != pc::err::kOk || f.commit() != pc::err::kOk) return false;
  }
  return true;
}

}  // namespace

bool index_stamp_matches() {
  std::vector<Line> now;
  if (!files_now(now)) return false;
  const std::string text = read_stamp_file();
  // The whole text must be what the files give now: a stamp cut short never matches.
  return !text.empty() && text == stamp_text(now);
}

bool write_index_stamp() {
  std::vector<Line> now;
  // Without a stamp for every file the set cannot be noted, so an older stamp is removed rather
  // than left to vouch for changed files.
  if (!files_now(now)) {
    drop_index_stamp();
    return false;
  }
  const std::string text = stamp_text(now);
  rt::ReplacingFile out;
  // Only commit puts the new text in place; a failed or short write is abandoned.
  if (out.create(kStampFile, "~STM") != pc::err::kOk) return false;
  size_t done = 0;
  if (out.file().write_at(0, text.data(), text.size(), done) != pc::err::kOk || done != text.size()) {
    out.abandon();
    return false;
  }
  return out.commit();
}

void write_index_stamp_at_end() {
  g_stamp_at_end = true;
  if (g_closer != 0) rt::remove_closer(g_closer);  // one closer, also after a reset of the closers
  g_closer = rt::add_closer(rt::closing_order::kBeforeTables, [] {
    // The closer has run, so its handle is cleared before anything else.
    g_closer = 0;
    if (!g_stamp_at_end) return;
    g_stamp_at_end = false;
    // The index pages are committed first, so the stamp never vouches for pages that are not on
    // the disk; if any commit fails, no stamp is written.
    if (commit_index_files()) write_index_stamp();
  });
}

void drop_index_stamp() {
  g_stamp_at_end = false;
  uint8_t attributes = 0;
  // When the stamp is not there, nothing is removed and the directory is not committed.
  if (pc::the().dos().get_attributes(kStampFile, attributes) != pc::err::kOk) return;
  pc::the().dos().remove(kStampFile);
  pc::the().dos().commit_directory(".");
}

}  // namespace catalogue
