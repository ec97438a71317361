/*
 * Keeps the work areas as slots that are made on first use, all in one static set with a current
 * number, and carries out each area's movement, field reads and field writes over its Table. Every
 * move goes through load(), which first writes back a changed buffer and then raises a serial that
 * marks the cached memo texts stale. step_from() follows the controlling index when there is one,
 * or else file order, and in key order it fetches records ahead of the walk. Changes go into the
 * record buffer and reach the file on the next load, flush or close; the indexes are told before
 * the first change (changing) and after the write (changed). Expressions reach the fields of the
 * current area through a FieldSource installed at start-up.
 */
#include "runtime/tables/workarea.h"

#include <array>
#include <cstring>

#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_names.h"
#include "runtime/files/file_ops.h"
#include "runtime/tables/table_functions.h"

namespace rt {

namespace {

// Slots run up to the copy-target number, so areas 251 and 252 exist for the copy operations even
// though select() accepts numbers only up to kMaxAreas.
constexpr int kAllAreas = kCopyTargetArea;  // 1 .. 252
// How many entries ahead of a walk in key order a record is fetched, and the memo texts the
// walk reads (half way, so that the record that holds their block numbers has arrived).
constexpr int kReadAhead = 12;
// With kReadAhead 12, memo texts are fetched for the entry 6 steps on, and records for the entry
// 12 steps on.
constexpr int kMemoReadAhead = kReadAhead / 2;

// Index 0 of slots stays unused so that area numbers index the array directly; an area object is
// made on first access and kept after it closes.
struct Areas {
  std::array<std::unique_ptr<WorkArea>, kAllAreas + 1> slots;
  int current = 1;
  WorkArea& at(int n) {
    auto& s = slots[size_t(n)];
    if (!s) s = std::make_unique<WorkArea>(n);
    return *s;
  }
};

Areas& areas() {
  static Areas a;
  return a;
}

// Upper-cases ASCII letters only and stops at max characters: "customers" gives "CUSTOMERS", and
// "invoicelines" gives "INVOICELIN".
std::string upper_name(std::string_view name, size_t max = 10) {
  std::string s;
  for (char c : name) {
    if (s.size() == max) break;
    s += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  return s;
}

// The base name of a file: no drive, no directory, no extension, upper case.
std::string base_name(const std::string& file) {
  // Cuts after the last slash, backslash or colon, then at the first dot of what remains:
  // "C:\DATA\SALES.DBF" gives "SALES", and "a.b.dbf" gives "A".
  const size_t slash = file.find_last_of("\\/:");
  std::string b = slash == std::string::npos ? file : file.substr(slash + 1);
  const size_t dot = b.find('.');
  if (dot != std::string::npos) b.resize(dot);
  return upper_name(b);
}

// Expressions read the fields of the current area through this.
class AreaFieldSource : public FieldSource {
 public:
  // Every call asks current_area() anew, so a field position cached by an expression holds only
  // while this token matches.
  uint64_t layout_token() const override { return current_area().layout_token(); }
  int field_index(std::string_view upper) const override { return current_area().field_index(upper); }
  void field_value(int index, Value& out) const override { current_area().get(index, out); }
  // Fails for an unknown alias, for an area without a table and for an unknown field, so the
  // caller can report it instead of reading a blank.
  bool alias_field(std::string_view alias, std::string_view name, Value& out) const override {
    WorkArea* a = find_area(alias);
    if (!a || !a->used()) return false;
    const int i = a->field_index(name);
    if (i < 0) return false;
    a->get(i, out);
    return true;
  }
};

AreaFieldSource g_field_source;

}  // namespace

// ---- The set of areas ----

WorkArea& area(int number) {
  // Numbers outside 1..252 fall back to area 1 rather than failing.
  if (number < 1 || number > kAllAreas) number = 1;
  return areas().at(number);
}

WorkArea& current_area() { return areas().at(areas().current); }
int current_area_number() { return areas().current; }

// Aliases compare on their first 10 upper-cased characters. Used areas are searched first, so an
// alias "B" held by some area wins over area 2.
WorkArea* find_area(std::string_view alias) {
  const std::string key = upper_name(alias);
  if (key.empty()) return nullptr;
  for (int n = 1; n <= kAllAreas; ++n) {
    const auto& s = areas().slots[size_t(n)];
    if (s && s->used() && s->alias() == key) return s.get();
  }
  // The letters A to J name areas 1 to 10.
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'J') return &area(key[0] - 'A' + 1);
  return nullptr;
}

void select(int number) {
  // 0 picks the lowest area without a table; when all 250 areas are used, the current area stays
  // as it was.
  if (number == 0) {
    for (int n = 1; n <= kMaxAreas; ++n)
      if (!area(n).used()) {
        areas().current = n;
        return;
      }
    return;
  }
  if (number < 1 || number > kMaxAreas) {
    // The outcome of the error is not used: whatever the handler answers, the current area stays
    // unchanged.
    raise_misc("type mismatch", "SELECT");
    return;
  }
  areas().current = number;
}

void select(std::string_view alias) {
  // The lookup is repeated as long as the error handler answers retry, so an alias that becomes
  // available meanwhile is found on the next pass.
  for (;;) {
    if (WorkArea* a = find_area(alias)) {
      areas().current = a->number();
      return;
    }
    if (raise_misc("alias not found", "SELECT").outcome != Outcome::kRetry) return;
  }
}

// Saves the current number and restores it in the destructor, so nested scopes return to each
// previous area in turn.
CurrentAreaScope::CurrentAreaScope(int number) : previous_(areas().current) { areas().current = number; }
CurrentAreaScope::~CurrentAreaScope() { areas().current = previous_; }

void use(const std::string& file_name, const std::string& alias, std::source_location loc) {
  note_line(loc);
  current_area().use(file_name, alias);
}
void close_area() { current_area().close(); }

// Visits only the slots made so far; closing an area writes its pending record, closes its indexes
// and closes its table.
void close_all() {
  for (int n = 1; n <= kAllAreas; ++n) {
    auto& s = areas().slots[size_t(n)];
    if (s) s->close();
  }
}

// Also drops every area object, so the next access builds fresh ones, with area 1 current.
void reset_tables() {
  close_all();
  for (auto& s : areas().slots) s.reset();
  areas().current = 1;
  table_settings() = TableSettings{};
}

// ---- One area ----

bool WorkArea::require_table() const {
  if (table_) return true;
  raise_db("database required");
  return false;
}

int WorkArea::field_index(std::string_view name) const {
  if (!table_) return -1;
  return table_->layout().field_index(upper_name(name));
}

void WorkArea::use(const std::string& file_name, const std::string& alias, bool read_only) {
  // Closes first, so a failed open leaves the area empty rather than holding the old table.
  close();
  for (;;) {
    // Cleared on each attempt, so a retry starts without the flag from the last failure.
    set_net_error(false);
    Table::OpenResult r;
    std::unique_ptr<Table> t = Table::open(file_name, read_only, r);
    // A table that cannot be opened for writing (a read-only file, a collection on a CD-ROM)
    // is opened for reading only, so that it can still be browsed; what must write it finds
    // it read-only (Table::read_only) and reports that itself.
    if (!t && !read_only && (r.dos_error == pc::err::kAccessDenied || r.dos_error == pc::err::kWriteProtected)) {
      // When even the read-only open fails, the failure of that second open is the one reported.
      Table::OpenResult again;
      t = Table::open(file_name, true, again);
      if (!t) r = again;
    }
    if (t) {
      set_dos_error(0);
      table_ = std::move(t);
      break;
    }
    set_dos_error(r.dos_error);
    // An access-denied failure also sets the net error flag.
    set_net_error(r.dos_error == pc::err::kAccessDenied);
    // Returns with the area empty unless the handler asks to retry, which loops back to another
    // open.
    if (raise_open(r.file_name, "USE", r.dos_error).outcome != Outcome::kRetry) return;
  }
  // Without an alias, the area takes the base name of the opened .DBF: "DATA\SALES.DBF" gives
  // "SALES".
  alias_ = alias.empty() ? base_name(table_->file_name()) : upper_name(alias);
  buffer_ = table_->blank_record();
  // One cache slot and two zero serials per field; load_serial_ never is 0, so no memo text counts
  // as read until it is fetched.
  memo_cache_.assign(table_->layout().fields.size(), std::string());
  memo_serial_.assign(table_->layout().fields.size(), 0);
  memo_start_serial_.assign(table_->layout().fields.size(), 0);
  found_ = false;
  dirty_ = keyed_told_ = false;
  // load(1) sets end-of-file when the table is empty; bof is cleared afterwards because load does
  // not touch it.
  load(1);
  bof_ = false;
}

void WorkArea::close() {
  if (!table_) return;
  // Writes the pending record and tells the indexes before they close, and only then closes the
  // table.
  flush();
  close_indexes();
  table_->close();
  table_.reset();
  alias_.clear();
  filter_.reset();
  filter_text_.clear();
  recno_ = 0;
  eof_ = bof_ = true;
  found_ = false;
  dirty_ = keyed_told_ = false;
}

// The mark is the buffer's first byte, so a DELETE not yet written back already shows here.
bool WorkArea::deleted() const { return table_ && !eof_ && buffer_[0] == '*'; }

// Record 0, or a number beyond the count, goes to end-of-file. Each call raises the serial, so
// memo texts cached for the previous record are read again, even when the same record is reloaded.
void WorkArea::load(uint32_t recno) {
  flush();
  ++load_serial_;
  if (recno == 0 || recno > table_->record_count()) {
    load_eof();
    return;
  }
  // Copied out at once, because the table's window bytes last only until its next call.
  std::memcpy(buffer_.data(), table_->record(recno), buffer_.size());
  recno_ = recno;
  eof_ = false;
}

void WorkArea::load_eof() {
  flush();
  ++load_serial_;
  std::memcpy(buffer_.data(), table_->blank_record().data(), buffer_.size());
  // End-of-file sits at count + 1 with a blank buffer: a table of 40 records gives 41.
  recno_ = table_->record_count() + 1;
  eof_ = true;
}

void WorkArea::flush() {
  if (!dirty_ || !table_) return;
  dirty_ = false;
  // Writes the buffer to the current record, then lets the indexes rekey it only if
  // notify_changing told them of a change; each index is called with this area current.
  table_->write_record(recno_, buffer_.data());
  if (keyed_told_) {
    keyed_told_ = false;
    CurrentAreaScope scope(number_);
    for (auto& idx : indexes_) idx->changed(recno_);
  }
}

uint32_t WorkArea::first_in_order() {
  if (IndexHandle* idx = controlling()) {
    CurrentAreaScope scope(number_);
    return idx->first();
  }
  // Without an index, file order applies: record 1 first, or 0 for an empty table.
  return table_->record_count() ? 1 : 0;
}

uint32_t WorkArea::last_in_order() {
  if (IndexHandle* idx = controlling()) {
    CurrentAreaScope scope(number_);
    return idx->last();
  }
  return table_->record_count();
}

uint32_t WorkArea::step_from(uint32_t recno, int direction) {
  if (IndexHandle* idx = controlling()) {
    CurrentAreaScope scope(number_);
    // A 0 from the index ends the walk, and no read-ahead is done on that step.
    const uint32_t r = direction > 0 ? idx->next(recno) : idx->prev(recno);
    if (r != 0) {
      // Records in key order lie anywhere in the file: start fetching one a few steps on. After
      // a stretch the index could not see ahead (the end of a page), fetch the whole way there.
      const uint32_t later = idx->ahead(direction * kReadAhead);
      // ahead() gives 0 when the index cannot see that far, and read_ahead_gap_ then makes the
      // next good step fetch every entry from 1 to 11 ahead as well as the 12th, filling the run
      // that was passed over.
      if (later != 0) {
        if (read_ahead_gap_)
          for (int k = 1; k < kReadAhead; ++k) table_->prefetch(idx->ahead(direction * k));
        table_->prefetch(later);
        // The memo texts read on this record (whole or in part) are taken to be read on the
        // next ones too.
        for (size_t i = 0; i < memo_serial_.size(); ++i)
          if (memo_serial_[i] == load_serial_ || memo_start_serial_[i] == load_serial_)
            table_->prefetch_memo(idx->ahead(direction * kMemoReadAhead), field(int(i)));
      }
      read_ahead_gap_ = later == 0;
    }
    return r;
  }
  // In file order, 0 comes past the count going forward and before record 1 going back.
  if (direction > 0) return recno < table_->record_count() ? recno + 1 : 0;
  return recno > 1 ? recno - 1 : 0;
}

// A filter result that is not logical raises "type mismatch", and the record then counts as
// visible only when the handler supplies a logical true.
bool WorkArea::visible() {
  if (!table_ || eof_) return false;
  // The deletion test runs before the filter, so with skip-deleted on, deleted records never
  // evaluate it.
  if (table_settings().skip_deleted && buffer_[0] == '*') return false;
  if (!filter_) return true;
  CurrentAreaScope scope(number_);
  ErrorContext context("filter");
  Value v;
  evaluate_into(*filter_, v);  // run for every record a skip passes: no line to note here
  if (v.is_logic()) return v.logic;
  const Resolution r = raise_misc("type mismatch");
  return r.outcome == Outcome::kValue && r.value.is_logic() && r.value.logic;
}

void WorkArea::settle(int direction) {
  if (!require_table()) return;
  // Starts with the current record itself; each hidden record moves one step in the direction, and
  // running out in either direction lands on end-of-file.
  while (!eof_ && !visible()) {
    const uint32_t n = step_from(recno_, direction);
    if (n == 0) {
      load_eof();
      return;
    }
    load(n);
  }
}

void WorkArea::go_top() {
  if (!require_table()) return;
  const uint32_t first = first_in_order();
  if (first == 0) {
    load_eof();
  } else {
    load(first);
    settle(+1);
  }
  // When settle found nothing visible it left end-of-file, so bof is set as well.
  bof_ = eof_;  // nothing visible: both flags, as for an empty table
}

void WorkArea::go_bottom() {
  if (!require_table()) return;
  const uint32_t last = last_in_order();
  if (last == 0) {
    load_eof();
  } else {
    load(last);
    settle(-1);
  }
  bof_ = eof_;
}

void WorkArea::go_to(uint32_t recno) {
  if (!require_table()) return;
  load(recno);
  // bof is cleared even when the number lands on end-of-file.
  bof_ = false;
}

void WorkArea::skip(long n) {
  if (!require_table()) return;
  bof_ = false;
  // SKIP 0 reloads the current record, which writes back pending changes and rereads it from the
  // file.
  if (n == 0) {
    if (!eof_) load(recno_);
    return;
  }
  if (n > 0) {
    // Each of the n steps moves to the next visible record; reaching the end stops the count early
    // on end-of-file.
    for (long i = 0; i < n && !eof_; ++i) {
      uint32_t r = step_from(recno_, +1);
      for (;;) {
        if (r == 0) {
          load_eof();
          break;
        }
        load(r);
        if (visible()) break;
        r = step_from(r, +1);
      }
    }
    return;
  }
  for (long i = 0; i < -n; ++i) {
    // Going back from end-of-file starts from the last record in order rather than stepping from
    // count + 1, so SKIP -1 there loads the last visible record.
    uint32_t r = eof_ ? last_in_order() : step_from(recno_, -1);
    for (;;) {
      if (r == 0) break;
      load(r);
      if (visible()) break;
      r = step_from(r, -1);
    }
    // The steps still left are dropped.
    if (r == 0) {
      // Before the first visible record: stay on it, beginning-of-file set.
      go_top();
      bof_ = true;
      return;
    }
  }
}

const std::string& WorkArea::memo_text(int index) {
  const size_t i = size_t(index);
  // Read only on first use after each load; a memo replace sets the serial to 0, so the new text
  // is read back from the memo file.
  if (memo_serial_[i] != load_serial_) {
    table_->read_memo(field(index), buffer_.data(), memo_cache_[i]);  // its buffer reused
    memo_serial_[i] = load_serial_;
  }
  return memo_cache_[i];
}

void WorkArea::get(int index, Value& out) {
  if (!table_ || index < 0 || index >= field_count()) {
    out = Value();
    return;
  }
  const dbf::Field& f = field(index);
  if (f.type == 'M') {
    out.kind = Kind::kChar;
    out.str = memo_text(index);
    return;
  }
  dbf::decode(f, buffer_.data(), buffer_.size(), out);
}

Value WorkArea::get(int index) {
  Value v;
  get(index, v);
  return v;
}

Value WorkArea::get(std::string_view name) { return get(field_index(name)); }

// A memo text already read whole for this load is cut to n from the cache instead of being read
// again.
void WorkArea::get_start(int index, size_t n, Value& out) {
  if (table_ && index >= 0 && index < field_count() && field(index).type == 'M' &&
      memo_serial_[size_t(index)] != load_serial_) {
    // Not read whole on this record: read just the start (not kept as the record's text).
    out.kind = Kind::kChar;
    table_->read_memo(field(index), buffer_.data(), out.str, n);
    // Marks the field as read in part, so that step_from also fetches its text ahead on the
    // records that follow.
    memo_start_serial_[size_t(index)] = load_serial_;
    return;
  }
  get(index, out);
  if (out.is_char() && out.str.size() > n) out.str.resize(n);
}

void WorkArea::notify_changing() {
  // Tells the indexes once per record change, before any field changes, so they still see the
  // keyed values; flush clears the mark after calling changed().
  if (keyed_told_ || indexes_.empty()) return;
  keyed_told_ = true;
  CurrentAreaScope scope(number_);
  for (auto& idx : indexes_) idx->changing(recno_);
}

void WorkArea::replace(int index, const Value& value) {
  if (!require_table() || eof_ || index < 0 || index >= field_count()) return;
  const dbf::Field& f = field(index);
  // The memo text goes to the memo file at once and its block number into the buffer, while the
  // record itself waits for flush.
  if (f.type == 'M') {
    if (!value.is_char()) {
      raise_misc("type mismatch", "REPLACE");
      return;
    }
    notify_changing();
    table_->write_memo(f, value.str, buffer_.data());
    memo_serial_[size_t(index)] = 0;
    dirty_ = true;
    return;
  }
  // Try on a copy first, so a failed store leaves the record as it was.
  std::vector<uint8_t> trial(buffer_);
  const dbf::StoreStatus st = dbf::encode(f, value, trial.data(), trial.size());
  // Errors are raised before notify_changing, so the indexes are never told of a change that did
  // not take place.
  if (st == dbf::StoreStatus::kOverflow) {
    raise_db("field numeric overflow");
    return;
  }
  if (st == dbf::StoreStatus::kTypeMismatch) {
    raise_misc("type mismatch", "REPLACE");
    return;
  }
  notify_changing();
  buffer_.swap(trial);
  dirty_ = true;
}

void WorkArea::replace(std::string_view name, const Value& value) {
  if (!require_table()) return;
  const int i = field_index(name);
  if (i < 0) {
    raise_undef(std::string(name));
    return;
  }
  replace(i, value);
}

void WorkArea::set_deleted(bool on) {
  if (!require_table() || eof_) return;
  // Changes only the buffer's first byte and sets dirty_; the indexes are not told of it here.
  buffer_[0] = on ? '*' : ' ';
  dirty_ = true;
}

void WorkArea::append_record(const uint8_t* bytes) {
  if (!require_table()) return;
  // Writes back the record being left before the append.
  flush();
  set_net_error(false);
  const uint32_t rec = table_->append_records(bytes, 1);
  // A 0 from the table means that nothing was appended, and the area keeps its position.
  if (rec == 0) return;
  // A new serial, so memo texts cached for the previous record count as stale.
  ++load_serial_;
  std::memcpy(buffer_.data(), bytes, buffer_.size());
  recno_ = rec;
  eof_ = bof_ = false;
  if (!indexes_.empty()) {
    CurrentAreaScope scope(number_);
    // Each index keys the new record with this area current and the buffer holding that record.
    for (auto& idx : indexes_) idx->appended(rec);
  }
}

void WorkArea::append_blank() {
  if (!require_table()) return;
  append_record(table_->blank_record().data());
}

void WorkArea::set_filter(const std::string& text) {
  if (!require_table()) return;
  // Text that is empty or holds only blanks and tabs clears the filter.
  if (text.find_first_not_of(" \t") == std::string::npos) {
    filter_.reset();
    filter_text_.clear();
    return;
  }
  PreparedPtr p = prepare(text);
  // A text that fails to prepare leaves the old filter in place.
  if (!p) return;
  filter_ = std::move(p);
  filter_text_ = text;
}

void WorkArea::add_index(std::unique_ptr<IndexHandle> index) {
  if (!require_table() || !index) return;
  // Writes back a pending change first, so changed() reaches only the indexes that were told
  // changing().
  flush();
  indexes_.push_back(std::move(index));
}

void WorkArea::close_indexes() {
  flush();
  // Each index is closed after the pending record has been written and the indexes told.
  for (auto& idx : indexes_) idx->close();
  indexes_.clear();
}

}  // namespace rt

namespace rt {

void tables_startup() {
  set_field_source(&g_field_source);
  register_table_functions();
  // Ending the program closes every area first: records, headers and end bytes written.
  static int closer = 0;
  // The static closer id lets a second call replace the closer rather than add another, so
  // close_all is registered only once.
  if (closer) remove_closer(closer);
  closer = add_closer(closing_order::kTables, [] { close_all(); });
}

}  // namespace rt
