// The start-up merge of pending catalogue entries (MORERECS.DBF with MORERECS.DBT) into the
// catalogue, made safe against a kill or crash at any moment, a full disk, and a second copy
// of the program started on the same collection.
//
// The plain sequence (append, then delete the pending files) loses nothing only if it runs to
// its end: killed after the append but before the deletion, the next start merges the same
// entries a second time; killed during the append, it leaves half of them in the catalogue.
// So the merge keeps a marker file, MORERECS.MRK, in the program's directory while it works:
//
//   written (whole, through MORERECS.MR$ and a rename) before the first entry is appended;
//   removed only after MORERECS.DBF and MORERECS.DBT have been deleted.
//
// Every step is made durable (the files committed, then their directory) before the next one
// starts. At the next start a marker that is still there means the merge was interrupted:
//   - the pending table still there and the same file as the marker names: the catalogue is
//     cut back to the record count (and memo file size) noted in the marker, which takes out
//     whatever the interrupted append wrote, and the merge runs again;
//   - the pending table gone: the append was complete, only the deletion was cut short; the
//     leftover memo file and the marker are removed;
//   - the marker naming another catalogue: only a start on that one can take the entries
//     back; the user is told, and everything stays;
//   - the marker unreadable, or naming another pending table (a new one delivered since): it
//     is stale and is removed; the merge runs as on a first start.
//
// A merge the disk could not take whole (the user went on at "disk full") is taken back at
// once: the catalogue is as it was before it, and the pending files stay for the next start.
//
// While it works the merge holds MORERECS.DBF claimed (a lock on the host file), and the
// catalogue is claimed by its open: a second copy of the program meets the claim, is told the
// file is in use, and changes nothing. The pending entries can only be taken by one copy.
//
// Marker file format: text lines ended by CR LF, in this order:
//   CATSHELL MERGE 1
//   CATALOGUE <the catalogue's .DBF, relative to the program's directory when on its drive;
//              a full DOS path otherwise (older markers always hold one)>
//   RECORDS <catalogue record count before the merge>
//   MEMO <size in bytes of the catalogue's .DBT> <its next-free block number>   (-1 -1: none)
//   PENDING <size in bytes of MORERECS.DBF> <64-bit FNV-1a hash of its bytes, 16 hex digits>
//   END
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace catalogue {

// The steps of a merge, each reported to the test hook once it is durable.
enum class MergeStep {
  kMarkerWritten,
  kAppended,         // the entries are in the catalogue (records and memo texts on disk)
  kIndexesUpdated,   // the lookup indexes hold them too (when they matched the catalogue before)
  kPendingTableDeleted,
  kPendingMemoDeleted,
  kMarkerRemoved,
};

struct MergeReport {
  bool merged = false;          // pending entries were appended this time
  bool resumed = false;         // an interrupted merge was found and taken back first
  bool failed = false;          // the disk did not take every entry: taken back, pending kept
  bool read_only = false;       // the catalogue cannot be written: pending entries kept
  bool stamp_dropped = false;   // the index stamp was removed before the catalogue could change
  bool indexes_kept = false;    // every lookup index holds the merged entries, stamp written
  uint32_t records_before = 0;  // catalogue records before this merge's append
  uint32_t records_after = 0;
};

// Merges the pending entries into the catalogue, which is open in its work area (CATDB) with
// no index; `catalogue_path` is the full DOS path of its .DBF. Looks for the pending files
// and the marker in the current directory. Shows "Wait while the full database is
// assembled..." on a cleared screen when there are entries to merge. The catalogue stays
// selected (reopened when it had to be cut back).
//
// `indexes_match`: the lookup indexes were found to match the tables (index_stamp.h). Then the
// merged entries are added to each of them and the stamp is written anew; otherwise (and
// whenever that fails) the stamp is removed before the catalogue changes, so that the start
// rebuilds them.
MergeReport merge_pending_entries(const std::string& catalogue_path, bool indexes_match);

// Tests: called after each step; a hook that ends the process there simulates a kill.
void set_merge_hook(std::function<void(MergeStep)> hook);

}  // namespace catalogue
