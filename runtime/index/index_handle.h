// An open .NTX index file of a work area: the key expression read back from the file's header,
// the B-tree behind it (ntx_tree.h), and the upkeep when records are appended or changed.
//
// A damaged file met while the index is in use raises "index file corrupted" (DB_ERROR); a page
// the disk does not take whole shows the "disk full" continue prompt.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/expr/expr.h"
#include "runtime/expr/value.h"
#include "runtime/index/ntx_tree.h"
#include "runtime/tables/workarea.h"

namespace rt {

// The key bytes of a value for an index of this key length and decimals: character values cut
// or blank-padded, numbers as ntx::numeric_key, dates as YYYYMMDD, logicals "T"/"F".
std::string index_key_bytes(const Value& v, int key_length, int key_decimals);

class NtxIndex : public IndexHandle {
 public:
  enum class OpenStatus { kOk, kOpenError, kNotIndex, kBadExpression };
  // Opens an index file by the file name rules (default ".NTX") and prepares its stored key
  // expression. `dos_error` and `tried` describe a failed open for the open error.
  static std::unique_ptr<NtxIndex> open(const std::string& file_name, OpenStatus& status, int& dos_error,
                                        std::string& tried);

  ~NtxIndex() override;

  uint32_t first() override;
  uint32_t last() override;
  uint32_t next(uint32_t recno) override;
  uint32_t prev(uint32_t recno) override;
  uint32_t ahead(int steps) const override { return tree_ ? tree_->recno_ahead(steps) : 0; }
  void appended(uint32_t recno) override;
  void changing(uint32_t recno) override;
  void changed(uint32_t recno) override;
  std::string key_text() const override { return tree_->header().key_expr; }
  void close() override;

  // SEEK on this index: positions the index on the first entry not below `search` (see
  // ntx::Tree::seek); returns its record number, 0 when there is none.
  uint32_t seek(const std::string& search);
  // The key of the entry the index stands on when it stands on record `recno`; otherwise the
  // key evaluated on the current record.
  std::string key_at(uint32_t recno);
  int key_length() const { return tree_->key_length(); }
  int key_decimals() const { return tree_->header().key_decimals; }
  const std::string& file_name() const { return file_name_; }

  // The key of the current record of the current area (the area holding this index).
  std::string current_key();

  // Adds entries (key, record number) for records appended while this index was closed: the
  // keys sorted, then inserted, each page written once. The pages are in the host's cache, not
  // yet on the disk: commit the file before telling anyone it is up to date. False when a
  // write the disk did not take whole or a damaged page stopped it: the file is then in no
  // state to trust. Evaluates nothing and raises nothing: when stands_alone(), it touches
  // nothing but this index, and several indexes may take their keys at the same time.
  using Keys = std::vector<std::pair<std::string, uint32_t>>;
  bool add_keys(Keys& keys);
  bool stands_alone() const;

  // A cheap test that this index was built on the table of the current area as it is now: its
  // first and last entries name records of the table whose keys, evaluated now, are the keys
  // stored. An index of another catalogue, or of this one before another tool changed it,
  // fails. Entries the index lacks (records appended while it was closed) are not looked for.
  // Moves the area's record pointer; a damaged index reads as false, never as an error.
  bool agrees_with_table(WorkArea& area);

 private:
  NtxIndex() = default;
  uint32_t result(ntx::Status st);
  // Puts the cursor back on record `recno` (the current record); false when it is not in the
  // index, with the cursor on the entry that would follow it.
  bool regain(uint32_t recno, ntx::Status& st);
  void upkeep(ntx::Status st);

  std::unique_ptr<ntx::Tree> tree_;
  PreparedPtr key_;
  std::string file_name_;
  uint32_t pending_recno_ = 0;  // record whose old key is kept while it changes
  std::string pending_key_;
};

}  // namespace rt
