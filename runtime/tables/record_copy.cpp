/*
 * Copies records from another table into the current one, and from the current area into a text
 * file. append_from opens the source read-only through open_source and has a RecordMapper build
 * each target record in a buffer. It then writes either record by record through the work area
 * when indexes are open, or in batches straight to the table; in both paths the memo texts a
 * record points at are written before the record itself. copy_to_text walks the current area from
 * its top, formats each record into a growing string and writes that string to the file in chunks.
 */
#include "runtime/tables/record_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/files/file_names.h"
#include "runtime/tables/workarea.h"

namespace rt {

namespace {

// Each batch holds this many bytes' worth of records, at least one: with a record length of 100
// that is 2621 records (262100 bytes) per append_records() call.
constexpr size_t kBatchBytes = 256 * 1024;
// The text is written once it reaches this size, so each chunk holds whole lines and may run past
// the size by its last line.
constexpr size_t kLineChunk = 64 * 1024;

// Keeps trying while the user answers retry at the open error; any other answer gives null with
// the DOS error left set. Each attempt starts with the net error cleared, and a success clears the
// DOS error.
std::unique_ptr<Table> open_source(const std::string& name) {
  for (;;) {
    set_net_error(false);
    Table::OpenResult r;
    std::unique_ptr<Table> t = Table::open(name, true, r);
    if (t) {
      set_dos_error(0);
      return t;
    }
    set_dos_error(r.dos_error);
    if (raise_open(r.file_name, "USE", r.dos_error).outcome != Outcome::kRetry) return nullptr;
  }
}

// Builds target records from source records: whole when both have the same fields, else field
// by field by name.
class RecordMapper {
 public:
  RecordMapper(Table& source, Table& target) : src_(source), dst_(target) {
    const dbf::Layout& sl = source.layout();
    const dbf::Layout& tl = target.layout();
    // With the same fields the record bytes copy as they are; only the memo fields need more,
    // since their block numbers point into the source's memo file.
    whole_ = sl.same_fields(tl);
    for (size_t j = 0; j < tl.fields.size(); ++j) {
      if (whole_) {
        if (tl.fields[j].type == 'M') memo_pairs_.push_back({int(j), int(j)});
      } else {
        // A target field with no source field of that name gets no pair and keeps the blank
        // record's spaces.
        const int s = sl.field_index(tl.fields[j].name);
        if (s >= 0) pairs_.push_back({s, int(j)});
      }
    }
  }

  void build(const uint8_t* srec, uint8_t* out) {
    const dbf::Layout& sl = src_.layout();
    const dbf::Layout& tl = dst_.layout();
    const size_t trl = tl.record_length;
    if (whole_) {
      // This copies the source's memo block numbers too; each one is then replaced by the block of
      // the text's new copy, or by 0 when the target has no writable memo file or the text is
      // empty.
      std::memcpy(out, srec, trl);
      for (const Pair& p : memo_pairs_) {
        const dbf::Field& f = tl.fields[size_t(p.target)];
        dst_.append_memo_batched(f, src_.read_memo(sl.fields[size_t(p.source)], srec), out);
      }
      return;
    }
    std::memcpy(out, dst_.blank_record().data(), trl);
    // The deletion mark is kept; any other first byte becomes a blank.
    out[0] = srec[0] == '*' ? '*' : ' ';
    for (const Pair& p : pairs_) {
      const dbf::Field& sf = sl.fields[size_t(p.source)];
      const dbf::Field& tf = tl.fields[size_t(p.target)];
      if (sf.type == 'M') {
        value_ = Value::chr(src_.read_memo(sf, srec));
      } else {
        dbf::decode(sf, srec, sl.record_length, value_);
      }
      // A memo target takes only a text value; any other value leaves the field as the blank
      // record has it.
      if (tf.type == 'M') {
        if (value_.is_char()) dst_.append_memo_batched(tf, value_.str, out);
        continue;
      }
      if (dbf::encode(tf, value_, out, trl) == dbf::StoreStatus::kOverflow) raise_db("field numeric overflow");
      // A value of another kind leaves the field blank.
    }
  }

 private:
  struct Pair {
    int source, target;
  };
  Table& src_;
  Table& dst_;
  bool whole_ = false;
  std::vector<Pair> pairs_;
  std::vector<Pair> memo_pairs_;
  // Holds each field in turn between decoding it from the source and encoding it into the target.
  Value value_;
};

}  // namespace

void append_from(const std::string& name, bool stop_when_full) {
  WorkArea& target = current_area();
  if (!target.require_table()) return;
  target.flush();
  std::unique_ptr<Table> source = open_source(name);
  if (!source) return;
  Table& dst = *target.table();
  RecordMapper mapper(*source, dst);
  const size_t rl = dst.record_length();
  const uint32_t count = source->record_count();
  uint32_t last = 0;
  // Only failures during this copy count: stopped() compares with the count taken here, and is
  // always false when stop_when_full is off.
  const uint64_t failed_before = dst.failed_writes();
  auto stopped = [&] { return stop_when_full && dst.failed_writes() != failed_before; };

  if (!target.indexes().empty()) {
    // Open indexes are kept up to date record by record.
    std::vector<uint8_t> rec(rl);
    for (uint32_t r = 1; r <= count && !stopped(); ++r) {
      mapper.build(source->record(r), rec.data());
      // The record's memo texts are written before the record that points at them; if that write
      // falls short with stop_when_full set, the record is not appended and the loop ends.
      dst.flush_memo();
      if (!stopped()) target.append_record(rec.data());
    }
    source->close();
    return;
  }

  // No index: records gathered in batches; each batch's memo texts are written before it.
  const uint32_t per_batch = uint32_t(std::max<size_t>(1, kBatchBytes / rl));
  std::vector<uint8_t> batch(size_t(per_batch) * rl);
  uint32_t in_batch = 0;
  auto write_batch = [&] {
    if (in_batch == 0) return;
    // Memo texts go first, as in the indexed path; when that write falls short with stop_when_full
    // set, none of the batch's records are written.
    dst.flush_memo();
    if (stopped()) return;
    const uint32_t first = dst.append_records(batch.data(), in_batch);
    // append_records() returns the first new record number, or 0 when nothing was appended, so
    // last ends on the last record actually appended.
    if (first) last = first + in_batch - 1;
    in_batch = 0;
  };
  for (uint32_t r = 1; r <= count && !stopped(); ++r) {
    mapper.build(source->record(r), batch.data() + size_t(in_batch) * rl);
    if (++in_batch == per_batch) write_batch();
  }
  write_batch();
  source->close();
  // Only this path moves the area, and only when at least one record was appended.
  if (last) target.go_to(last);
}

void copy_to_text(const std::string& name, TextFormat format, char delimiter) {
  WorkArea& src = current_area();
  if (!src.require_table()) return;
  const std::string file_name = apply_name_rules(name, ".TXT");
  DosFile out;
  for (;;) {
    const int rc = out.create(file_name);
    if (rc == 0) break;
    set_dos_error(rc);
    // Creating the file is retried while the user answers retry; any other answer returns with
    // nothing written.
    if (raise_open(file_name, "", rc).outcome != Outcome::kRetry) return;
  }

  std::string text;
  auto flush_text = [&] {
    if (text.empty()) return;
    size_t done = 0;
    const size_t asked = text.size();
    pc::the().dos().write(out.handle(), text.data(), asked, done);
    text.clear();
    // A short write shows disk full but does not stop the copy; the buffer is cleared either way.
    if (done < asked) continue_prompt("disk full", true);
  };

  const dbf::Layout& layout = src.table()->layout();
  const size_t rl = layout.record_length;
  // Only DELIMITED uses the separator: a blank when the delimiter is 0, otherwise a comma.
  const char separator = (format == TextFormat::kDelimited && delimiter == 0) ? ' ' : ',';
  bool any = false;
  src.go_top();
  while (!src.eof()) {
    const uint8_t* rec = src.record();
    bool first = true;
    for (const dbf::Field& f : layout.fields) {
      if (f.type == 'M') continue;
      // Only the field's bytes that lie inside the record are read; SDF pads the rest with blanks,
      // so every line keeps the full field widths.
      const size_t avail = f.offset < rl ? std::min<size_t>(f.width, rl - f.offset) : 0;
      const char* p = reinterpret_cast<const char*>(rec + f.offset);
      if (format == TextFormat::kSdf) {
        text.append(p, avail);
        text.append(f.width - avail, ' ');
        continue;
      }
      // For example a C field "SMITH     " and an N field "   12.50" give "SMITH",12.50 with the
      // default delimiter, and SMITH 12.50 with delimiter 0.
      if (!first) text += separator;
      first = false;
      if (f.type == 'C') {
        size_t n = avail;
        while (n > 0 && p[n - 1] == ' ') --n;
        if (delimiter) text += delimiter;
        text.append(p, n);
        if (delimiter) text += delimiter;
      } else {
        size_t b = 0;
        while (b < avail && p[b] == ' ') ++b;
        text.append(p + b, avail - b);
      }
    }
    text += "\r\n";
    any = true;
    if (text.size() >= kLineChunk) flush_text();
    src.skip(1);
  }
  // The end byte follows the last line only, so a copy of no records leaves an empty file.
  if (any) text += char(dbf::kEndOfFile);
  flush_text();
  out.close();
}

}  // namespace rt
