#include "catalogue/pending_merge.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <vector>

#include "catalogue/catalogue_files.h"
#include "catalogue/index_stamp.h"
#include "platform/dos/dos.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen.h"
#include "runtime/files/dos_file.h"
#include "runtime/files/file_names.h"
#include "runtime/files/file_ops.h"
#include "runtime/index/index.h"
#include "runtime/tables/record_copy.h"
#include "runtime/tables/workarea.h"

namespace catalogue {

namespace {

constexpr const char* kPendingTableTest = "morerecs.dbf";
constexpr const char* kPendingTable = "MORERECS.DBF";
constexpr const char* kPendingMemo = "MORERECS.DBT";
constexpr const char* kPendingName = "MORERECS";
constexpr const char* kMarker = "MORERECS.MRK";
constexpr const char* kMarkerNew = "MORERECS.MR$";
constexpr const char* kMarkerFirstLine = "CATSHELL MERGE 1";

std::function<void(MergeStep)>& hook() {
  static std::function<void(MergeStep)> h;
  return h;
}

void reached(MergeStep step) {
  if (hook()) hook()(step);
}

// --- durability -------------------------------------------------------------------------

// Makes what was written to the file durable. The disk cache belongs to the file, so a handle
// of our own reaches what the table layer wrote through its handles.
void sync_file(const std::string& dos_path) {
  rt::DosFile f;
  if (f.open(dos_path, pc::OpenMode::kRead) == pc::err::kOk) f.commit();
}

// Makes the creations, renames and deletions in the current directory durable.
void sync_current_directory() { pc::the().dos().commit_directory("."); }

// --- the files ---------------------------------------------------------------------------

bool exists(const std::string& name) {
  uint8_t attributes = 0;
  return pc::the().dos().get_attributes(name, attributes) == 0 && !(attributes & pc::attr::kDirectory);
}

std::string read_whole(const std::string& name, bool& ok) {
  rt::DosFile f;
  ok = f.open(name, pc::OpenMode::kRead) == 0;
  std::string bytes;
  if (!ok) return bytes;
  bytes.resize(size_t(f.size()));
  size_t done = 0;
  ok = f.read_at(0, bytes.data(), bytes.size(), done) == 0 && done == bytes.size();
  return bytes;
}

struct PendingIdentity {
  uint64_t size = 0;
  uint64_t hash = 0;
  bool operator==(const PendingIdentity&) const = default;
};

bool pending_identity(PendingIdentity& id) {
  rt::DosFile f;
  if (f.open(kPendingTable, pc::OpenMode::kRead) != 0) return false;
  id.size = f.size();
  id.hash = 0xcbf29ce484222325ull;
  std::vector<uint8_t> chunk(65536);
  for (uint64_t at = 0; at < id.size;) {
    size_t done = 0;
    if (f.read_at(at, chunk.data(), chunk.size(), done) != 0 || done == 0) return false;
    for (size_t i = 0; i < done; ++i) id.hash = (id.hash ^ chunk[i]) * 0x100000001b3ull;
    at += done;
  }
  return true;
}

struct CatalogueState {
  uint32_t records = 0;
  int64_t memo_size = -1;  // -1: no memo file
  int64_t memo_next = -1;
};

// The catalogue's memo file as it is now, from the open catalogue.
CatalogueState memo_state() {
  CatalogueState s;
  rt::WorkArea* cat = rt::find_area(kCatalogueAlias);
  if (!cat || !cat->table() || !cat->table()->has_memo_file()) return s;
  cat->table()->flush_memo();
  rt::MemoFile& memo = cat->table()->memo();
  s.memo_size = int64_t(memo.size());
  s.memo_next = int64_t(memo.next_free());
  return s;
}

// --- the marker --------------------------------------------------------------------------

struct Marker {
  std::string catalogue;
  CatalogueState state;
  PendingIdentity pending;
};

std::string marker_text(const Marker& m) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "%s\r\nCATALOGUE %s\r\nRECORDS %" PRIu32 "\r\nMEMO %" PRId64 " %" PRId64
                "\r\nPENDING %" PRIu64 " %016" PRIx64 "\r\nEND\r\n",
                kMarkerFirstLine, m.catalogue.c_str(), m.state.records, m.state.memo_size, m.state.memo_next,
                m.pending.size, m.pending.hash);
  return buf;
}

// False for a marker that is not whole or not in this layout.
bool parse_marker(const std::string& text, Marker& m) {
  std::istringstream in(text);
  std::string line;
  auto next = [&](const char* word) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string w = word;
    if (w == kMarkerFirstLine) return line == w;
    if (line.compare(0, w.size() + 1, w + " ") != 0) return w == "END" && line == "END";
    line = line.substr(w.size() + 1);
    return true;
  };
  if (!next(kMarkerFirstLine) || !next("CATALOGUE")) return false;
  m.catalogue = line;
  if (!next("RECORDS") || std::sscanf(line.c_str(), "%" SCNu32, &m.state.records) != 1) return false;
  if (!next("MEMO") ||
      std::sscanf(line.c_str(), "%" SCNd64 " %" SCNd64, &m.state.memo_size, &m.state.memo_next) != 2)
    return false;
  if (!next("PENDING") ||
      std::sscanf(line.c_str(), "%" SCNu64 " %" SCNx64, &m.pending.size, &m.pending.hash) != 2)
    return false;
  return next("END");
}

bool write_marker(const Marker& m) {
  const std::string text = marker_text(m);
  {
    rt::DosFile f;
    if (f.create(kMarkerNew) != 0) return false;
    size_t done = 0;
    if (f.write_at(0, text.data(), text.size(), done) != 0 || done != text.size()) return false;
  }
  sync_file(kMarkerNew);
  pc::the().dos().remove(kMarker);
  if (pc::the().dos().rename(kMarkerNew, kMarker) != 0) return false;
  sync_current_directory();
  return true;
}

void remove_file(const char* name) {
  if (exists(name)) pc::the().dos().remove(name);
}

// --- taking the catalogue back ----------------------------------------------------------

// Takes the open catalogue back to its state before a merge (record count, memo file size
// and next-free block), keeping it open and claimed, so that no other copy of the program
// can slip in between. False when it holds fewer records than that: not ours to cut.
bool take_back(const CatalogueState& before) {
  rt::WorkArea* cat = rt::find_area(kCatalogueAlias);
  if (!cat || !cat->used() || !cat->table()) return false;
  cat->flush();
  rt::Table* table = cat->table();
  const bool done = table->take_back(before.records, before.memo_size, before.memo_next);
  cat->go_top();
  if (!done) return false;
  sync_file(table->file_name());
  if (table->has_memo_file()) sync_file(rt::replace_extension(table->file_name(), ".DBT"));
  return true;
}

// --- naming the catalogue in the marker ----------------------------------------------------

// The catalogue as the marker names it: relative to the program's directory (the current
// one) when both are on one drive, so that a collection moved elsewhere, or to another
// drive, still recognises its own interrupted merge.
std::string relative_name(const std::string& full) {
  std::string here;
  if (pc::the().dos().canonical(".", here) != 0 || full.size() < 3 || here.size() < 3 ||
      full.compare(0, 2, here, 0, 2) != 0)
    return full;
  auto parts = [](const std::string& path) {
    std::vector<std::string> out;
    std::string part;
    for (size_t i = 3; i <= path.size(); ++i) {
      if (i == path.size() || path[i] == '\\') {
        if (!part.empty()) out.push_back(part);
        part.clear();
      } else {
        part += path[i];
      }
    }
    return out;
  };
  const std::vector<std::string> from = parts(here), to = parts(full);
  size_t common = 0;
  while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
  std::string rel;
  for (size_t i = common; i < from.size(); ++i) rel += "..\\";
  for (size_t i = common; i < to.size(); ++i) rel += to[i] + (i + 1 < to.size() ? "\\" : "");
  return rel;
}

// True when the marker's name (relative, or a full path as older markers wrote it) is the
// catalogue at `full`.
bool names_catalogue(const std::string& marker_name, const std::string& full) {
  std::string resolved;
  return pc::the().dos().canonical(marker_name, resolved) == 0 && resolved == full;
}

// The catalogue's record count as its header says now.
bool catalogue_records(uint32_t& count) {
  rt::WorkArea* a = rt::find_area(kCatalogueAlias);
  if (!a || !a->used()) return false;
  count = a->record_count();
  return true;
}

enum class Recovery {
  kNone,    // no interrupted merge: merge as on a first start
  kResume,  // the interrupted merge was taken back: merge again under its marker
  kWait,    // the interrupted merge cannot be taken back here: everything stays as it is
};

// Takes back an interrupted merge when a marker says there was one; `valid` gets the marker
// that stays in force for the merge about to run.
Recovery recover(const std::string& catalogue_path, Marker& valid) {
  if (!exists(kMarker)) {
    remove_file(kMarkerNew);  // a marker that was never completed: nothing had been appended
    return Recovery::kNone;
  }
  bool ok = false;
  const std::string text = read_whole(kMarker, ok);
  Marker m;
  PendingIdentity now;
  const bool pending_there = exists(kPendingTable) && pending_identity(now);
  uint32_t count = 0;
  if (ok && parse_marker(text, m)) {
    if (!exists(kPendingTable)) {
      // The append was complete; only the deletion of the pending files was cut short.
      remove_file(kPendingMemo);
      sync_current_directory();
    } else if (pending_there && now == m.pending && !names_catalogue(m.catalogue, catalogue_path)) {
      // Started on another catalogue: these entries are half in the one the marker names, and
      // only a start on that catalogue can take them back. Everything stays as it is.
      rt::clear_screen();
      rt::say(5, 5, "The pending entries wait for an interrupted merge into");
      rt::say(6, 5, m.catalogue);
      rt::say(8, 5, "Start the program on that catalogue to complete it.");
      rt::say(10, 5, "Strike any key to go on...");
      rt::discard_pending_keys();
      rt::inkey(0);
      return Recovery::kWait;
    } else if (pending_there && now == m.pending && catalogue_records(count) && count >= m.state.records) {
      if (take_back(m.state)) {
        valid = m;
        return Recovery::kResume;
      }
      // The catalogue refused the change: the marker stays, so that a later start can do it.
      return Recovery::kWait;
    }
  }
  // Stale, damaged, or done with: a fresh start.
  remove_file(kMarker);
  remove_file(kMarkerNew);
  sync_current_directory();
  return Recovery::kNone;
}

// Two lines on a cleared screen, then a key.
void tell(const std::string& first, const std::string& second) {
  rt::clear_screen();
  rt::say(5, 5, first);
  rt::say(6, 5, second);
  rt::say(8, 5, "Strike any key to go on...");
  rt::discard_pending_keys();
  rt::inkey(0);
}

// The catalogue must take the entries. One that can be opened for reading only (a read-only
// mount, files without write permission, a CD-ROM) is browsed as it is: the user is told once
// that the pending entries wait until the collection can be written. False then.
bool catalogue_writable() {
  rt::WorkArea* cat = rt::find_area(kCatalogueAlias);
  if (!cat || !cat->table()) return false;
  if (!cat->table()->read_only()) return true;
  tell(cat->table()->file_name() + " cannot be written:",
       "the pending entries stay until the collection can be written.");
  return false;
}

// Claims the pending table for this merge: a second copy of the program started on the same
// collection meets it claimed and is told so, instead of merging the same entries again or
// deleting them under the first. The claim is held until the merge is over (marker removed).
bool claim_pending(rt::DosFile& claim) {
  for (;;) {
    int rc = claim.open(kPendingTable, pc::OpenMode::kRead);
    if (rc == 0) rc = claim.claim_exclusive();
    if (rc == 0) {
      // The one that held it may have merged and deleted it meanwhile: then nothing is left.
      return exists(kPendingTable);
    }
    claim.close();
    if (rc == pc::err::kFileNotFound || rc == pc::err::kPathNotFound) return false;
    rt::set_net_error(false);
    if (rt::raise_open(kPendingTable, "USE", rc).outcome != rt::Outcome::kRetry) return false;
  }
}

}  // namespace

void set_merge_hook(std::function<void(MergeStep)> h) { hook() = std::move(h); }

MergeReport merge_pending_entries(const std::string& catalogue_path, bool indexes_match) {
  MergeReport report;
  rt::DosFile claim;
  const bool pending = rt::file_exists(kPendingTableTest) && claim_pending(claim);
  if (!pending && !exists(kMarker)) return report;
  // Taking back an interrupted merge and merging both write the catalogue.
  if (pending && !catalogue_writable()) {
    report.read_only = true;
    return report;
  }
  // From here on the catalogue may change: the indexes no longer match it as a set until this
  // merge has added its entries to every one of them. (Without pending entries only the
  // leftovers of a merge that completed its append are removed; the catalogue stays.)
  if (pending) {
    drop_index_stamp();
    report.stamp_dropped = true;
  }
  Marker marker;
  const Recovery recovery = recover(catalogue_path, marker);
  if (recovery == Recovery::kWait || !pending || !exists(kPendingTable)) return report;
  report.resumed = recovery == Recovery::kResume;
  // Indexes that matched before an interrupted merge may hold its entries already; only a
  // merge from a catalogue they match can bring them up to date by adding.
  const bool keep_indexes = indexes_match && recovery == Recovery::kNone;

  rt::clear_screen();
  rt::say(5, 5, "Wait while the full database is assembled...");
  rt::select(kCatalogueAlias);

  if (!report.resumed) {
    marker.catalogue = relative_name(catalogue_path);
    catalogue_records(marker.state.records);
    const CatalogueState memo = memo_state();
    marker.state.memo_size = memo.memo_size;
    marker.state.memo_next = memo.memo_next;
    // Without a marker a kill could not be taken back: the merge waits for a later start.
    if (!pending_identity(marker.pending) || !write_marker(marker)) return report;
  }
  reached(MergeStep::kMarkerWritten);
  report.records_before = marker.state.records;

  rt::WorkArea& cat = rt::current_area();
  const uint64_t failed_before = cat.table() ? cat.table()->failed_writes() : 0;
  try {
    // The append stops at the first write the disk does not take: the user is asked once.
    rt::append_from(kPendingName, /*stop_when_full=*/true);
    cat.flush();
    if (cat.table()) {
      cat.table()->flush_memo();
      cat.table()->write_back();
    }
  } catch (...) {
    // The program ends in the middle of the append (the user left at "disk full"): the
    // catalogue goes back at once, so that it is whole for other readers until the next start.
    try {
      if (take_back(marker.state)) {
        remove_file(kMarker);
        sync_current_directory();
      }
    } catch (...) {
    }
    throw;
  }
  sync_file(rt::replace_extension(catalogue_path, ".DBT"));
  sync_file(catalogue_path);
  if (!cat.table() || cat.table()->failed_writes() != failed_before) {
    // The disk did not take every entry (and the user went on): the catalogue goes back to
    // where it was and the pending files stay for the next start. Should the catalogue refuse
    // even that, the marker stays, so the next start takes it back.
    report.failed = true;
    if (take_back(marker.state)) {
      remove_file(kMarker);
      sync_current_directory();
      // The catalogue holds what the indexes were built from again.
      if (keep_indexes && cat.table()) {
        cat.table()->write_back();
        report.indexes_kept = write_index_stamp();
      }
    }
    report.records_after = cat.used() ? cat.record_count() : 0;
    tell("The disk is full: the pending entries were not merged.",
         "The catalogue is as it was; they stay for the next start.");
    return report;
  }
  report.merged = true;
  report.records_after = cat.record_count();
  reached(MergeStep::kAppended);

  // The new entries go into every lookup index; one that cannot take them (a full disk, a
  // damaged file) leaves the stamp away, and the start rebuilds them all. The stamp that says
  // they match is written when the program ends, once their pages are on the disk.
  if (keep_indexes) {
    std::vector<std::string> files;
    for (const LookupIndex& index : kCatalogueIndexes) files.emplace_back(index.file);
    const bool all = rt::index_add_records(files, report.records_before + 1, report.records_after);
    if (all) write_index_stamp_at_end();
    report.indexes_kept = all;
  }
  reached(MergeStep::kIndexesUpdated);

  rt::erase_file(kPendingTable);
  sync_current_directory();
  reached(MergeStep::kPendingTableDeleted);
  rt::erase_file(kPendingMemo);
  sync_current_directory();
  reached(MergeStep::kPendingMemoDeleted);
  remove_file(kMarker);
  sync_current_directory();
  reached(MergeStep::kMarkerRemoved);
  return report;
}

}  // namespace catalogue
