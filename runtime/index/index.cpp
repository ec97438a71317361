/*
 * Builds, opens and searches the NTX indexes of the current work area. index_on evaluates the key
 * on the blank end-of-file record to fix its kind and length, then collects every record's key,
 * sorts the record numbers and writes the pages through a ReplacingFile. After the commit it opens
 * the new file with open_into, the same path set_index uses. seek searches the controlling index,
 * and index_add_records adds keys for a range of records to index files it opens on its own.
 */
#include "runtime/index/index.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include "runtime/errors/errors.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_names.h"
#include "runtime/files/replacing_file.h"
#include "runtime/index/index_handle.h"
#include "runtime/index/ntx_build.h"
#include "runtime/tables/workarea.h"

namespace rt {

namespace {

// set_index stops opening names once the area holds this many indexes.
constexpr size_t kMaxIndexes = 15;
constexpr int kInvalidData = 13;  // DOS error for a file that holds no index

// Pages written into a file the caller keeps.
class FilePageIo : public ntx::PageIo {
 public:
  // Only a reference is kept, so the file must outlive this object, as index_on's ReplacingFile
  // does.
  explicit FilePageIo(DosFile& file) : file_(file) {}
  uint64_t size() const override { return file_.size(); }
  bool read(uint64_t offset, uint8_t* buf, size_t n) override {
    size_t done = 0;
    // A short transfer counts as failure, not only a DOS error.
    return file_.read_at(offset, buf, n, done) == 0 && done == n;
  }
  bool write(uint64_t offset, const uint8_t* buf, size_t n) override {
    size_t done = 0;
    return file_.write_at(offset, buf, n, done) == 0 && done == n;
  }

 private:
  DosFile& file_;
};

// Opens one index file into the area, asking the error procedure while it fails. False when
// the open was abandoned.
bool open_into(WorkArea& area, const std::string& name, const char* model) {
  for (;;) {
    NtxIndex::OpenStatus status;
    int code = 0;
    std::string tried;
    std::unique_ptr<NtxIndex> index = NtxIndex::open(name, status, code, tried);
    if (index) {
      // Success clears any DOS error left by earlier failed attempts.
      set_dos_error(0);
      area.add_index(std::move(index));
      return true;
    }
    if (status == NtxIndex::OpenStatus::kBadExpression) return false;  // already reported
    // A file that opens but holds no index is reported with kInvalidData in place of the code open
    // gave.
    if (status == NtxIndex::OpenStatus::kNotIndex) code = kInvalidData;
    set_dos_error(code);
    if (raise_open(tried, model, code).outcome != Outcome::kRetry) return false;
  }
}

// Key length and decimals of a key value as INDEX ON takes them; false for a kind no index
// can hold.
bool key_shape(const Value& v, int& length, int& decimals) {
  decimals = 0;
  switch (v.kind) {
    case Kind::kChar: length = int(v.str.size()); return true;
    case Kind::kNum:
      // A number takes its own width, or the length of its displayed text when it has none.
      length = v.width > 0 ? v.width : int(display(v).size());
      decimals = std::min<int>(v.decimals, 254);
      return true;
    case Kind::kDate: length = 8; return true;
    case Kind::kLogic: length = 1; return true;
    default: return false;
  }
}

NtxIndex* controlling_ntx(WorkArea& area) { return dynamic_cast<NtxIndex*>(area.controlling()); }

bool begins_with(const std::string& key, const std::string& search) {
  return key.size() >= search.size() && key.compare(0, search.size(), search) == 0;
}

}  // namespace

IndexSettings& index_settings() {
  static IndexSettings settings;
  return settings;
}

void index_on(const std::string& key_expr, const std::string& file_name, std::source_location loc) {
  note_line(loc);
  WorkArea& area = current_area();
  if (!area.require_table()) return;
  // Existing indexes are closed first, so every path out of INDEX ON leaves none of them open.
  area.close_indexes();
  PreparedPtr key = prepare(key_expr, loc);
  if (!key) return;

  area.go_to(0);  // the blank end-of-file record fixes the key's kind and length
  Value probe;
  {
    ErrorContext context("index key");
    probe = evaluate(*key, loc);
  }
  int length = 0, decimals = 0;
  if (!key_shape(probe, length, decimals)) {
    raise_misc("type mismatch", "INDEX ON");
    return;
  }
  // A key that yields empty text on the blank record is refused before any file is created.
  if (length == 0) {
    raise_db("zero length index key");
    return;
  }
  length = std::min(length, ntx::kMaxKeyLength);

  const std::string name = apply_name_rules(file_name, ".NTX");
  ReplacingFile out;
  for (;;) {
    // The keys are written under a ~NTX temporary name beside the target; the old file of that
    // name stays until the commit.
    const int rc = out.create(name, "~NTX");
    if (rc == 0) break;
    set_dos_error(rc);
    if (raise_open(name, "INDEX ON", rc).outcome != Outcome::kRetry) return;
  }
  set_dos_error(0);

  const uint32_t count = area.record_count();
  ntx::KeyTable keys(length, count);
  {
    ErrorContext context("index key");
    Value value;  // one buffer for every record's key
    // Every record is visited in physical order with no filter or deleted test, so the index holds
    // a key for each.
    for (uint32_t r = 1; r <= count; ++r) {
      area.go_to(r);
      note_caller_line(loc);
      evaluate_into(*key, value);
      // A text key goes in as it is (the table cuts or pads it); other kinds are made into text.
      if (value.is_char()) keys.add(value.str);
      else keys.add(index_key_bytes(value, length, decimals));
    }
  }
  const std::vector<uint32_t> order = ntx::sorted_records(keys);
  FilePageIo io(out.file());
  const ntx::Header header = ntx::Header::for_key(length, decimals, key_expr, index_settings().unique);
  // A failed page write or commit drops the temporary file, leaves any old index as it was, and
  // shows "disk full" whatever the cause.
  if (!ntx::write_index(io, header, keys, order) || !out.commit()) {
    out.abandon();
    continue_prompt("disk full", true);
    area.go_top();
    return;
  }
  if (open_into(area, name, "INDEX ON")) area.go_top();
}

void set_index(const std::vector<std::string>& file_names, std::source_location loc) {
  note_line(loc);
  WorkArea& area = current_area();
  if (!area.require_table()) return;
  // Only an area that had no order goes to the top; adding indexes to an ordered area keeps the
  // record pointer.
  const bool had_order = area.controlling() != nullptr;
  for (const std::string& name : file_names) {
    // Names past the fifteenth index are ignored, as is every name after one whose open was
    // abandoned.
    if (area.indexes().size() >= kMaxIndexes) break;
    if (!open_into(area, name, "SET INDEX")) break;
  }
  if (!had_order && area.controlling()) area.go_top();
}

void close_indexes(std::source_location loc) {
  note_line(loc);
  WorkArea& area = current_area();
  if (area.used()) area.close_indexes();
}

void seek(const Value& key, std::source_location loc) {
  note_line(loc);
  WorkArea& area = current_area();
  if (!area.require_table()) return;
  NtxIndex* index = controlling_ntx(area);
  if (!index) {
    raise_misc("type mismatch", "SEEK");
    return;
  }
  std::string search;
  switch (key.kind) {
    case Kind::kChar: search = key.str; break;
    // A number becomes key text with the index's own length and decimals, so it compares like the
    // stored keys; text is used as given and matches as a prefix.
    case Kind::kNum: search = ntx::numeric_key(key.num, index->key_length(), index->key_decimals()); break;
    case Kind::kDate: search = ntx::date_key(key.date); break;
    case Kind::kLogic: search = key.logic ? "T" : "F"; break;
    default: raise_misc("type mismatch", "SEEK"); return;
  }
  const bool soft = index_settings().soft_seek;

  area.flush();  // a changed record reaches the indexes before they are searched
  const uint32_t recno = index->seek(search);
  // A landed record whose key does not begin with the search text counts as not found; only soft
  // seek stays on it.
  bool found = recno != 0 && begins_with(index->key_at(recno), search);
  area.go_to(found || soft ? recno : 0);  // record 0: end-of-file
  // A filter, skip_deleted or soft seek can leave the pointer on a record that must be passed
  // over, so settle moves forward and found is tested again on the new key.
  if (!area.filter_text().empty() || table_settings().skip_deleted || soft) {
    area.settle(+1);
    if (area.eof()) {
      found = false;
    } else {
      CurrentAreaScope scope(area.number());
      found = begins_with(index->key_at(area.recno()), search);
      // Without soft seek, a settled record whose key no longer matches sends the pointer to end
      // of file.
      if (!found && !soft) area.go_to(0);
    }
  }
  area.set_found(found);
}

std::string index_key(int n) {
  WorkArea& area = current_area();
  if (!area.used()) return "";
  const auto& list = area.indexes();
  // n of 0 or less means the first index, so INDEXKEY(0) and INDEXKEY(1) agree; a number past the
  // list gives "".
  const size_t i = n <= 0 ? 0 : size_t(n - 1);
  return i < list.size() ? list[i]->key_text() : "";
}

void register_index_functions() {
  register_function("INDEXKEY", [](std::vector<Value>& args) {
    int n = 0;
    if (!args.empty() && args[0].is_num()) n = int(args[0].num);
    return Value::chr(index_key(n));
  });
}

namespace {

// Each index takes its keys by itself. Indexes on host files share nothing while they do, so
// two of them are filled at the same time: adding the keys waits mostly on the page reads and
// writes of each file.
bool add_to_each(std::vector<std::unique_ptr<NtxIndex>>& indexes, std::vector<NtxIndex::Keys>& keys) {
  // The flags are char, not bool, so the two threads write separate bytes and never share a packed
  // word.
  std::vector<char> added(indexes.size(), 0);
  std::atomic<size_t> next{0};
  // Each thread claims the next index from the atomic counter, so every index is filled by exactly
  // one thread.
  auto work = [&] {
    for (size_t i = next++; i < indexes.size(); i = next++) added[i] = indexes[i]->add_keys(keys[i]);
  };
  // A helper thread is used only when there are two or more indexes, all standing alone, and more
  // than one hardware thread.
  const bool apart = indexes.size() > 1 && std::thread::hardware_concurrency() > 1 &&
                     std::all_of(indexes.begin(), indexes.end(), [](const auto& index) { return index->stands_alone(); });
  std::thread helper;
  if (apart) {
    try {
      helper = std::thread(work);
    } catch (const std::system_error&) {
      // No thread to be had: one after the other.
    }
  }
  // The calling thread also works, so at most two indexes fill at once.
  work();
  if (helper.joinable()) helper.join();
  return std::all_of(added.begin(), added.end(), [](char ok) { return ok != 0; });
}

}  // namespace

bool index_add_records(const std::vector<std::string>& file_names, uint32_t first, uint32_t last) {
  WorkArea& area = current_area();
  if (!area.used()) return false;
  std::vector<std::unique_ptr<NtxIndex>> indexes;
  bool opened = true;
  for (const std::string& name : file_names) {
    NtxIndex::OpenStatus status;
    int code = 0;
    std::string tried;
    std::unique_ptr<NtxIndex> index = NtxIndex::open(name, status, code, tried);
    // Every name is opened even after one fails, but a single failure means no keys are added
    // anywhere.
    opened = opened && index != nullptr;
    if (index) indexes.push_back(std::move(index));
  }
  bool added = false;
  if (opened) {
    const uint32_t at = area.recno();
    // last is cut to the record count; a first past that end gives an empty range.
    const uint32_t end = std::min(last, area.record_count());
    std::vector<NtxIndex::Keys> keys(indexes.size());
    for (NtxIndex::Keys& k : keys) k.reserve(end >= first ? size_t(end - first + 1) : 0);
    for (uint32_t r = first; r <= end; ++r) {
      area.go_to(r);
      // Each record is visited once and every index's key is taken there, so the table is read in
      // a single pass.
      for (size_t i = 0; i < indexes.size(); ++i) keys[i].emplace_back(indexes[i]->current_key(), r);
    }
    area.go_to(at);
    added = add_to_each(indexes, keys);
  }
  // These indexes were never added to the area and are closed whether or not adding succeeded.
  for (auto& index : indexes) index->close();
  return added;
}

}  // namespace rt
