// Work areas: numbered slots 1 to 250 that each hold at most one open table. The numbers 251
// and 252 belong to the record-copy operations (their source and target) and cannot be
// selected; those operations hold their second file themselves for their duration and let
// go of it when they end. Exactly one area is current;
// expressions read the fields of the current area (the area installs itself as the
// expressions' FieldSource).
//
// An area holds: its table, its alias, the open indexes (the first one controls the order),
// an optional filter, the current record number with its record buffer, and the flags
// end-of-file, beginning-of-file, found and deleted.
//
// Record numbers run 1 .. record count; the position after the last record is end-of-file,
// record count + 1, where every field reads blank.
//
// Visible records: a record is visible when it satisfies the filter (evaluated with the area
// made current, context word "filter") and, with skip-deleted on, carries no deletion mark.
// go_top, go_bottom and skip pass over records that are not visible; go_to does not.
//
// Every operation on an area without a table raises "database required" (DB_ERROR).
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/expr/expr.h"
#include "runtime/expr/value.h"
#include "runtime/tables/table.h"

namespace rt {

// An open index of a work area, as the table layer sees it. The index layer implements it.
//
// Ordering: the controlling index (the first of the area's list) gives the order of go_top,
// go_bottom and skip. Record numbers 0 mean "none". Every call is made with the index's own
// area current.
//
// Maintenance: every open index of an area is told about records that are appended or
// changed. The calls come with the area made current and its record buffer holding the record
// in question, so the index can evaluate its key expression on it:
//   appended(recno)  a record was appended (buffer: the new record as written);
//   changing(recno)  a field of the record is about to change for the first time since the
//                    record was last written (buffer: the values the index has keyed);
//   changed(recno)   the changed record has been written (buffer: the new values).
class IndexHandle {
 public:
  virtual ~IndexHandle() = default;

  // First / last record in key order, 0 when the index is empty.
  virtual uint32_t first() = 0;
  virtual uint32_t last() = 0;
  // The record after / before record `recno` in key order, 0 when there is none. `recno` is the
  // area's current record (buffer loaded); an index that lost its place finds it again by the
  // key of that record.
  virtual uint32_t next(uint32_t recno) = 0;
  virtual uint32_t prev(uint32_t recno) = 0;
  // A hint, right after next() / prev(): the record `steps` entries further on (negative:
  // back) when the index can tell it without reading, else 0. The area reads that record
  // ahead, so that a walk in key order does not wait for each record in turn.
  virtual uint32_t ahead(int /*steps*/) const { return 0; }

  virtual void appended(uint32_t recno) = 0;
  virtual void changing(uint32_t recno) = 0;
  virtual void changed(uint32_t recno) = 0;

  // The key expression as stored (INDEXKEY()).
  virtual std::string key_text() const = 0;
  // Writes what is pending and closes the file (called before the area lets go of it).
  virtual void close() = 0;
};

constexpr int kMaxAreas = 250;
constexpr int kCopySourceArea = 251;
constexpr int kCopyTargetArea = 252;

class WorkArea {
 public:
  explicit WorkArea(int number) : number_(number) {}
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  int number() const { return number_; }
  bool used() const { return table_ != nullptr; }
  const std::string& alias() const { return alias_; }
  Table* table() { return table_.get(); }
  // Changes whenever another table is opened here; 0 when none.
  uint64_t layout_token() const { return table_ ? table_->token() : 0; }

  // USE: closes what the area holds, opens the table (default ".DBF") read-write (or read-only)
  // with its memo file, names the area by the alias (or the file's base name), no index, no
  // filter, positioned on record 1 (end-of-file when empty). A failed open raises "open error"
  // with MODEL "USE" (retried while the error procedure says so) and leaves the area empty.
  void use(const std::string& file_name, const std::string& alias = "", bool read_only = false);
  // Closes the table, memo file and indexes (writes back a changed record and header).
  void close();

  // Position and flags.
  uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  void set_found(bool f) { found_ = f; }
  bool deleted() const;
  uint32_t record_count() const { return table_ ? table_->record_count() : 0; }

  // Movement (see the header comment on visible records).
  void go_top();
  void go_bottom();
  void skip(long n = 1);
  // GOTO: positions on the record even when it is not visible; beyond the count: end-of-file.
  void go_to(uint32_t recno);
  // Moves on from the current record in the given direction (+1 / -1) until a visible record
  // or the end is reached; the current record itself counts when visible. Used after a seek.
  void settle(int direction);
  // True when the current record satisfies the filter and the skip-deleted setting.
  bool visible();

  // Fields.
  int field_count() const { return table_ ? int(table_->layout().fields.size()) : 0; }
  const dbf::Field& field(int index) const { return table_->layout().fields[size_t(index)]; }
  // Index of a field by name (any case, the first 10 characters count), -1 when none.
  int field_index(std::string_view name) const;
  // The current record's value of a field (memo fields give their text).
  void get(int index, Value& out);
  Value get(int index);
  // The first `n` characters of the value as get() gives it (texts; other kinds whole). A memo
  // text is read only that far, for listings that show the start of long texts.
  void get_start(int index, size_t n, Value& out);
  Value get(std::string_view name);
  // REPLACE: stores a value into a field of the current record; the record is written back
  // when the area moves or closes. A number too wide: "field numeric overflow"; a value of
  // another kind: "type mismatch".
  void replace(int index, const Value& value);
  void replace(std::string_view name, const Value& value);
  // DELETE / RECALL: sets or clears the deletion mark of the current record.
  void set_deleted(bool on);
  // APPEND BLANK: adds a record of blanks at the end and makes it current.
  void append_blank();
  // Appends one whole record (deletion mark included) and makes it current; the memo pointers
  // in it must already point into this table's memo file.
  void append_record(const uint8_t* bytes);
  // The current record's stored bytes (blanks at end-of-file).
  const uint8_t* record() const { return buffer_.data(); }
  // Writes back the current record when it changed.
  void flush();

  // SET FILTER TO: an expression text prepared once; the empty (or blank) text clears it.
  // Does not move the record pointer.
  void set_filter(const std::string& text);
  const std::string& filter_text() const { return filter_text_; }

  // Indexes: the first of the list controls the order.
  const std::vector<std::unique_ptr<IndexHandle>>& indexes() const { return indexes_; }
  IndexHandle* controlling() const { return indexes_.empty() ? nullptr : indexes_.front().get(); }
  void add_index(std::unique_ptr<IndexHandle> index);
  // Closes every index of the area.
  void close_indexes();

  // Raises "database required" when no table is open; true when one is.
  bool require_table() const;

 private:
  friend class Areas;
  void load(uint32_t recno);
  void load_eof();
  // Next / previous record number in the area's order (0: none).
  uint32_t step_from(uint32_t recno, int direction);
  uint32_t first_in_order();
  uint32_t last_in_order();
  void notify_changing();
  const std::string& memo_text(int index);

  int number_;
  std::unique_ptr<Table> table_;
  std::string alias_;
  std::vector<std::unique_ptr<IndexHandle>> indexes_;
  PreparedPtr filter_;
  std::string filter_text_;
  uint32_t recno_ = 0;
  bool eof_ = true, bof_ = true, found_ = false;
  bool dirty_ = false;        // the buffer differs from the file
  bool keyed_told_ = false;   // the indexes were told the record is changing
  bool read_ahead_gap_ = true;  // the last step could not read ahead
  std::vector<uint8_t> buffer_;
  // Memo texts of the current record, read on first use: a text is current when its serial
  // is the serial of the last record load.
  std::vector<std::string> memo_cache_;
  std::vector<uint64_t> memo_serial_;
  // The serial of the last record load whose memo text was read in part (get_start).
  std::vector<uint64_t> memo_start_serial_;
  uint64_t load_serial_ = 1;
};

// The set of work areas and the current one.
WorkArea& area(int number);           // 1 .. 252
WorkArea& current_area();
int current_area_number();
// The area holding `alias` (any case), nullptr when none.
WorkArea* find_area(std::string_view alias);

// SELECT by number: 1 .. 250; 0 selects the lowest free area; another number raises
// "type mismatch".
void select(int number);
// SELECT by alias; an alias no area holds raises "alias not found" (MISC_ERROR).
void select(std::string_view alias);

// Makes an area current for the life of the object (filter evaluation, index upkeep, copies).
class CurrentAreaScope {
 public:
  explicit CurrentAreaScope(int number);
  ~CurrentAreaScope();
  CurrentAreaScope(const CurrentAreaScope&) = delete;
  CurrentAreaScope& operator=(const CurrentAreaScope&) = delete;

 private:
  int previous_;
};

// USE / close on the current area. A failure names the caller's line.
void use(const std::string& file_name, const std::string& alias = "",
         std::source_location loc = std::source_location::current());
void close_area();
// Closes every area in order (the end of the program).
void close_all();

// Installs the field source for expressions and registers the table functions (EOF, BOF,
// FOUND, DELETED, RECNO, RECCOUNT, LASTREC, FCOUNT, FIELDNAME, ALIAS, SELECT, USED, FILE,
// LOCK, RLOCK, FLOCK). Called once at start-up; calling it again does no harm.
void tables_startup();
// Closes every area and forgets all state (tests).
void reset_tables();

}  // namespace rt
