/*
 * Opens, creates and reads dBASE tables, and keeps each table's record count, read window and memo
 * file in step with the writes made through it. open() reads and checks the header, cuts the count
 * to the records the file holds, counts back complete records written past it, attaches the .DBT
 * file when the memo fields need one, and sizes the read window. record() serves records from the
 * file's mapping or from a window read from the file. Writes go straight to the file and patch the
 * window, and write_back() at close rewrites the header's first bytes and cuts the file after the
 * last counted record.
 */
#include "runtime/tables/table.h"

#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/files/file_names.h"

namespace rt {

namespace {
// Size of the record read window and of each chunk recover_uncounted() reads; both hold at least
// one record.
constexpr size_t kWindowBytes = 64 * 1024;
constexpr int kInvalidData = 13;  // DOS: the file holds no table
// Each opened table takes the next number from this counter, starting at 1, as its token.
uint64_t g_next_token = 1;

// Only these versions get a memo file; a table of any other version opens with no memo file, and
// its memo fields read as empty.
bool memo_format_known(uint8_t version) { return version == dbf::kVersionPlain || version == dbf::kVersionWithMemo; }
}  // namespace

void today(int& year, int& month, int& day) {
  const pc::TimeOfDay t = pc::the().dos().now();
  year = t.year;
  month = t.month;
  day = t.day;
}

std::unique_ptr<Table> Table::open(const std::string& name, bool read_only, OpenResult& result) {
  std::unique_ptr<Table> t(new Table);
  const pc::OpenMode mode = read_only ? pc::OpenMode::kRead : pc::OpenMode::kReadWrite;
  std::string tried, opened;
  result.dos_error = open_by_rules(name, ".DBF", mode, t->dbf_, tried, opened);
  // On failure the name reported is the one last tried; on success it is the name actually opened.
  result.file_name = result.dos_error ? tried : opened;
  if (result.dos_error) return nullptr;
  // A table opened for writing is this program's alone while it is open: a second copy of the
  // program (or any program that claims it) is kept out until it is closed.
  if (!read_only && (result.dos_error = t->dbf_.claim_exclusive()) != 0) return nullptr;

  t->file_size_ = t->dbf_.size();
  // The header is parsed from at most its first 64 KB, fewer when the file is shorter;
  // parse_header() is told how many bytes came in and the file's size.
  std::vector<uint8_t> head(size_t(std::min<uint64_t>(t->file_size_, 65536)));
  size_t done = 0;
  result.dos_error = t->dbf_.read_at(0, head.data(), head.size(), done);
  if (result.dos_error) return nullptr;
  if (!dbf::parse_header(head.data(), done, t->file_size_, t->layout_)) {
    result.dos_error = kInvalidData;
    return nullptr;
  }
  t->file_name_ = opened;
  t->read_only_ = read_only;
  t->token_ = g_next_token++;
  t->blank_.assign(t->layout_.record_length, ' ');
  const uint64_t room = t->file_size_ - t->layout_.header_length;
  // The count is cut to the complete records after the header: a header claiming 100 records of 50
  // bytes, behind a 322-byte header in a file of 4323 bytes, gives (4323 - 322) / 50 = 80.
  t->count_ = uint32_t(std::min<uint64_t>(t->layout_.header_count, room / t->layout_.record_length));
  t->recover_uncounted();

  if (t->layout_.has_memo_fields() && memo_format_known(t->layout_.version)) {
    DosFile memo;
    const std::string memo_name = replace_extension(opened, ".DBT");
    int rc = memo.open(memo_name, mode);
    if (rc == 0 && !read_only) rc = memo.claim_exclusive();
    // A memo file held by another program always fails the open. Any other error fails it only
    // when the version says a memo file exists; otherwise the table opens with no memo file and
    // its memo fields read as empty.
    if (rc == pc::err::kSharingViolation) {
      result.dos_error = rc;
      result.file_name = memo_name;
      return nullptr;
    }
    if (rc == 0) {
      t->memo_.attach(std::move(memo), !read_only);
    } else if (t->layout_.version == dbf::kVersionWithMemo) {
      result.dos_error = rc;
      result.file_name = memo_name;
      return nullptr;
    }
  }
  // The window holds as many whole records as fit in 64 KB, at least one: 655 records of 100
  // bytes.
  const size_t per_window = std::max<size_t>(1, kWindowBytes / t->layout_.record_length);
  t->window_.resize(per_window * t->layout_.record_length);
  return t;
}

// Records appended but not yet counted (a write cut short before the header was updated) are
// complete records after the counted ones; each begins with a deletion mark, while whatever
// else may follow a table begins with the end byte 1Ah.
void Table::recover_uncounted() {
  // Example: count 10, records of 50 bytes, then two uncounted records and 1Ah. The first pass
  // finds 101 bytes after the counted records, that is 2 whole records; both begin with a blank or
  // '*', so the count becomes 12. The next pass finds only 1 byte left and stops.
  const size_t rl = layout_.record_length;
  std::vector<uint8_t> chunk;
  for (;;) {
    const uint64_t at = layout_.header_length + uint64_t(count_) * rl;
    const uint64_t whole = (file_size_ - std::min(file_size_, at)) / rl;  // complete records left
    if (whole == 0 || count_ == UINT32_MAX) return;
    const size_t n = size_t(std::min<uint64_t>(whole, std::max<size_t>(1, kWindowBytes / rl)));
    chunk.resize(n * rl);
    size_t done = 0;
    if (dbf_.read_at(at, chunk.data(), chunk.size(), done) != 0) return;
    for (size_t i = 0; i < n; ++i) {
      // Bytes the read did not return count as mark 0, which ends the recovery.
      const uint8_t mark = i * rl < done ? chunk[i * rl] : 0;
      if ((mark != ' ' && mark != '*') || count_ == UINT32_MAX) return;
      ++count_;
    }
  }
}

Table::OpenResult Table::create(const std::string& given, const dbf::Layout& layout) {
  OpenResult result;
  const std::string name = apply_name_rules(given, ".DBF");
  result.file_name = name;
  DosFile file;
  result.dos_error = file.create(name);
  if (result.dos_error) return result;
  int y, m, d;
  today(y, m, d);
  // A new table has count 0 and today's date, with the end byte right after its header.
  std::vector<uint8_t> bytes = dbf::build_header(layout, 0, y, m, d);
  bytes.push_back(dbf::kEndOfFile);
  size_t done = 0;
  result.dos_error = file.write_at(0, bytes.data(), bytes.size(), done);
  // A short write only shows disk full; the table is still created, and so is its memo file.
  if (!result.dos_error && done != bytes.size()) continue_prompt("disk full", true);
  file.close();
  if (result.dos_error) return result;
  if (layout.has_memo_fields()) {
    const std::string memo_name = replace_extension(name, ".DBT");
    DosFile memo;
    result.dos_error = memo.create(memo_name);
    if (result.dos_error) {
      result.file_name = memo_name;
      return result;
    }
    if (MemoFile::initialise(memo) != 0) continue_prompt("disk full", true);
  }
  return result;
}

// close() returns at once on a closed table, so destroying one that was already closed does
// nothing more.
Table::~Table() { close(); }

const uint8_t* Table::record(uint32_t recno) {
  const size_t rl = layout_.record_length;
  // Any number outside 1..count gives the blank record, all spaces.
  if (recno == 0 || recno > count_) return blank_.data();
  if (recno >= window_first_ && recno < window_first_ + window_count_)
    return window_.data() + size_t(recno - window_first_) * rl;
  // Stepping on from the window (either way) reads a whole window ahead; a jump elsewhere, as
  // walking in index order does, reads just the record, so that it costs one record's read.
  const uint32_t cap = uint32_t(window_.size() / rl);
  // The window moves only when the record is next to it: going forward makes recno the window's
  // first record, going backward its last.
  const bool forward = window_count_ && recno == window_first_ + window_count_;
  const bool backward = window_count_ && recno + 1 == window_first_;
  if (!forward && !backward) {
    // A mapped record is returned in place and leaves the window as it was; without a mapping the
    // jump reads just that one record into the window.
    if (const uint8_t* p = dbf_.view(layout_.header_length + uint64_t(recno - 1) * rl, rl)) return p;
  }
  uint32_t first = recno;
  // With 655 records per window and the window at 1000-1654, asking for 999 reads 345-999; asking
  // for 1655 reads up to 655 records from 1655, fewer near the end of the table.
  if (backward) first = recno >= cap ? recno - cap + 1 : 1;
  const uint32_t n = (forward || backward) ? std::min<uint32_t>(cap, count_ - first + 1) : 1;
  size_t done = 0;
  if (dbf_.read_at(layout_.header_length + uint64_t(first - 1) * rl, window_.data(), size_t(n) * rl, done) != 0)
    done = 0;
  // Bytes the read did not return become blanks.
  if (done < size_t(n) * rl) std::memset(window_.data() + done, ' ', size_t(n) * rl - done);
  window_first_ = first;
  window_count_ = n;
  // A pointer into the window stays valid only until the next call that reloads it.
  return window_.data() + size_t(recno - first) * rl;
}

void Table::prefetch(uint32_t recno) {
  if (recno == 0 || recno > count_) return;
  const size_t rl = layout_.record_length;
  const uint8_t* p = dbf_.view(layout_.header_length + uint64_t(recno - 1) * rl, rl);
  if (!p) return;
  constexpr size_t kLine = 64;  // a cache line
  for (size_t at = 0; at < rl; at += kLine) __builtin_prefetch(p + at);
  // The record need not start on a cache line, so its last byte can sit in a line the steps above
  // do not reach.
  __builtin_prefetch(p + rl - 1);
}

void Table::prefetch_memo(uint32_t recno, const dbf::Field& field) {
  if (recno == 0 || recno > count_ || !memo_.is_open()) return;
  const size_t rl = layout_.record_length;
  // The memo block number is taken from the record in the mapping; without a mapping nothing is
  // fetched.
  const uint8_t* p = dbf_.view(layout_.header_length + uint64_t(recno - 1) * rl, rl);
  if (p) memo_.prefetch(dbf::memo_block(field, p, rl));
}

void Table::report_short(size_t done, size_t asked) {
  if (done >= asked) return;
  // failed_writes_ only grows; append_from compares it with its value at the start so it can stop
  // at the first short write.
  ++failed_writes_;
  continue_prompt("disk full", true);
}

void Table::write_record(uint32_t recno, const uint8_t* bytes) {
  if (read_only_ || recno == 0 || recno > count_) return;
  const size_t rl = layout_.record_length;
  size_t done = 0;
  dbf_.write_at(layout_.header_length + uint64_t(recno - 1) * rl, bytes, rl, done);
  changed_ = true;
  // A record that is in the window is patched there too, so record() never returns its old bytes.
  if (recno >= window_first_ && recno < window_first_ + window_count_)
    std::memcpy(window_.data() + size_t(recno - window_first_) * rl, bytes, rl);
  report_short(done, rl);
}

void Table::write_count() {
  uint8_t c[4];
  // The count is the 32-bit little-endian number at byte 4 of the header.
  pc::put32(c, count_);
  size_t done = 0;
  dbf_.write_at(4, c, 4, done);
  report_short(done, 4);
}

uint32_t Table::append_records(const uint8_t* bytes, uint32_t n) {
  if (read_only_ || n == 0) return 0;
  const size_t rl = layout_.record_length;
  const uint32_t first = count_ + 1;
  const uint64_t at = layout_.header_length + uint64_t(count_) * rl;
  // Records and the end byte in one write, then the count: a kill in between loses nothing
  // that was counted.
  std::vector<uint8_t> out(size_t(n) * rl + 1);
  std::memcpy(out.data(), bytes, size_t(n) * rl);
  out.back() = dbf::kEndOfFile;
  size_t done = 0;
  dbf_.write_at(at, out.data(), out.size(), done);
  count_ += n;
  file_size_ = std::max(file_size_, at + done);
  changed_ = true;
  write_count();
  report_short(done, out.size());
  // The number the first of the n records got.
  return first;
}

std::string Table::read_memo(const dbf::Field& field, const uint8_t* rec) {
  std::string text;
  read_memo(field, rec, text);
  return text;
}

void Table::read_memo(const dbf::Field& field, const uint8_t* rec, std::string& text, size_t limit) {
  if (!memo_.is_open()) {
    text.clear();
    return;
  }
  memo_.read(dbf::memo_block(field, rec, layout_.record_length), text, limit);
}

void Table::write_memo(const dbf::Field& field, const std::string& text, uint8_t* rec) {
  if (!memo_.is_open() || read_only_) return;  // a memo format we do not know stays untouched
  bool full = false;
  const uint32_t block = memo_.write(text, dbf::memo_block(field, rec, layout_.record_length), full);
  // A block of 0 (the empty text) is stored too, so the record then points at no text.
  dbf::store_memo_block(field, block, rec, layout_.record_length);
  if (full) {
    ++failed_writes_;
    continue_prompt("disk full", true);
  }
}

void Table::append_memo_batched(const dbf::Field& field, const std::string& text, uint8_t* rec) {
  if (!memo_.is_open() || read_only_) {
    // The record gets block 0 rather than keeping the number it held, such as a block number
    // copied whole from another table's record.
    dbf::store_memo_block(field, 0, rec, layout_.record_length);
    return;
  }
  bool full = false;
  const uint32_t block = memo_.append_batched(text, full);
  dbf::store_memo_block(field, block, rec, layout_.record_length);
  if (full) {
    ++failed_writes_;
    continue_prompt("disk full", true);
  }
}

void Table::flush_memo() {
  bool full = false;
  memo_.flush(full);
  if (full) {
    ++failed_writes_;
    continue_prompt("disk full", true);
  }
}

bool Table::take_back(uint32_t records, int64_t memo_size, int64_t memo_next) {
  if (read_only_ || records > count_) return false;
  // A negative memo_size leaves the memo file alone. Otherwise the memo file is taken back first,
  // and if it refuses, the table is left unchanged.
  if (memo_size >= 0 && memo_.is_open() && !memo_.take_back(uint64_t(memo_size), uint32_t(memo_next))) return false;
  const uint64_t end = layout_.header_length + uint64_t(records) * layout_.record_length;
  count_ = records;
  write_count();
  const uint8_t eof = dbf::kEndOfFile;
  size_t done = 0;
  // The file ends at the new last record plus one end byte.
  if (dbf_.write_at(end, &eof, 1, done) != 0 || done != 1 || dbf_.truncate(end + 1) != 0) return false;
  file_size_ = end + 1;
  // Emptying the window stops record() from serving records that are no longer in the file.
  window_count_ = 0;
  return true;
}

void Table::write_back() {
  if (!dbf_.is_open()) return;
  bool full = false;
  // Memo texts still waiting are written first; a short write here is not reported.
  memo_.flush(full);
  if (changed_ && !read_only_) {
    int y = 0, m = 0, d = 0;
    // When pc::booted() is false the date bytes stay zero.
    if (pc::booted()) today(y, m, d);
    uint8_t head[dbf::kHeaderSize];
    dbf::build_fixed_header(layout_, count_, y, m, d, head);
    // Bytes 12-31 are kept as the file has them (other writers keep flags there).
    size_t done = 0;
    dbf_.write_at(0, head, 12, done);
    const uint64_t end = layout_.header_length + uint64_t(count_) * layout_.record_length;
    const uint8_t eof = dbf::kEndOfFile;
    dbf_.write_at(end, &eof, 1, done);
    // Anything after the counted records is cut off, leaving exactly the counted records and one
    // end byte.
    dbf_.truncate(end + 1);
  }
  changed_ = false;
}

bool Table::stamp(pc::FileStamp& out) const {
  return dbf_.is_open() && pc::the().dos().file_stamp(dbf_.handle(), out) == pc::err::kOk;
}

void Table::close() {
  if (!dbf_.is_open()) return;
  // Writing back comes first, while both the table file and the memo file are still open.
  write_back();
  memo_.close();
  dbf_.close();
}

}  // namespace rt
