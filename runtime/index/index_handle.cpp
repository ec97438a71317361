#include "runtime/index/index_handle.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/errors/errors.h"
#include "runtime/files/dos_file.h"
#include "runtime/files/file_names.h"

namespace rt {

namespace {

// Pages of an index file reached through a DOS file handle.
class DosPageIo : public ntx::PageIo {
 public:
  explicit DosPageIo(DosFile file) : file_(std::move(file)) {}
  uint64_t size() const override { return const_cast<DosFile&>(file_).size(); }
  bool read(uint64_t offset, uint8_t* buf, size_t n) override {
    size_t done = 0;
    return file_.read_at(offset, buf, n, done) == 0 && done == n;
  }
  bool write(uint64_t offset, const uint8_t* buf, size_t n) override {
    size_t done = 0;
    return file_.write_at(offset, buf, n, done) == 0 && done == n;
  }
  // Pages read while walking come from the file mapping: no system call per page.
  const uint8_t* view(uint64_t offset, size_t n) override { return file_.view(offset, n); }
  bool stands_alone() const override { return file_.on_host_file(); }

 private:
  DosFile file_;
};

}  // namespace

std::string index_key_bytes(const Value& v, int key_length, int key_decimals) {
  std::string k;
  switch (v.kind) {
    case Kind::kChar: k = v.str; break;
    case Kind::kNum: k = ntx::numeric_key(v.num, key_length, key_decimals); break;
    case Kind::kDate: k = ntx::date_key(v.date); break;
    case Kind::kLogic: k = v.logic ? "T" : "F"; break;
    default: break;
  }
  k.resize(size_t(key_length), ' ');
  return k;
}

std::unique_ptr<NtxIndex> NtxIndex::open(const std::string& file_name, OpenStatus& status, int& dos_error,
                                         std::string& tried) {
  DosFile file;
  std::string opened;
  dos_error = open_by_rules(file_name, ".NTX", pc::OpenMode::kReadWrite, file, tried, opened);
  // An index is this program's alone while it is open for writing; one that cannot be opened
  // for writing (a read-only collection) is opened for reading, as its table is.
  if (dos_error == 0) dos_error = file.claim_exclusive();
  else if (dos_error == pc::err::kAccessDenied || dos_error == pc::err::kWriteProtected)
    dos_error = open_by_rules(file_name, ".NTX", pc::OpenMode::kRead, file, tried, opened);
  if (dos_error != 0) {
    status = OpenStatus::kOpenError;
    return nullptr;
  }
  std::unique_ptr<ntx::Tree> tree;
  if (ntx::Tree::open(std::make_unique<DosPageIo>(std::move(file)), tree) != ntx::HeaderStatus::kOk) {
    status = OpenStatus::kNotIndex;
    tried = opened;
    return nullptr;
  }
  PreparedPtr key = prepare(tree->header().key_expr);
  if (!key) {
    status = OpenStatus::kBadExpression;
    return nullptr;
  }
  std::unique_ptr<NtxIndex> index(new NtxIndex());
  index->tree_ = std::move(tree);
  index->key_ = std::move(key);
  index->file_name_ = opened;
  status = OpenStatus::kOk;
  return index;
}

NtxIndex::~NtxIndex() = default;

void NtxIndex::close() { tree_.reset(); }

std::string NtxIndex::current_key() {
  ErrorContext context("index key");
  return index_key_bytes(evaluate(*key_), key_length(), key_decimals());
}

uint32_t NtxIndex::result(ntx::Status st) {
  if (st == ntx::Status::kOk) return tree_->recno();
  if (st == ntx::Status::kCorrupt) raise_db("index file corrupted");
  return 0;
}

void NtxIndex::upkeep(ntx::Status st) {
  if (st == ntx::Status::kCorrupt || st == ntx::Status::kMissing) raise_db("index file corrupted");
  else if (st == ntx::Status::kWriteFailed) continue_prompt("disk full", true);
}

bool NtxIndex::agrees_with_table(WorkArea& area) {
  if (!tree_ || !area.table()) return false;
  const uint32_t count = area.record_count();
  for (const bool from_top : {true, false}) {
    const ntx::Status st = from_top ? tree_->first() : tree_->last();
    if (st == ntx::Status::kEnd) return true;  // an empty index: nothing to contradict
    if (st != ntx::Status::kOk) return false;
    const uint32_t recno = tree_->recno();
    const std::string stored = tree_->key();
    if (recno == 0 || recno > count) return false;
    area.go_to(recno);
    if (current_key() != stored) return false;
  }
  return true;
}

bool NtxIndex::add_keys(Keys& keys) {
  if (!tree_) return false;
  // In key order, each insert finds the pages of the one before it at hand, and each page is
  // written once at the end of the batch, however many of the keys went into it.
  std::sort(keys.begin(), keys.end());
  tree_->begin_batch();
  for (const auto& [key, recno] : keys) {
    if (tree_->insert(key, recno) != ntx::Status::kOk) {
      tree_->end_batch();
      return false;
    }
  }
  return tree_->end_batch() == ntx::Status::kOk;
}

bool NtxIndex::stands_alone() const { return tree_ && tree_->io().stands_alone(); }

uint32_t NtxIndex::first() { return tree_ ? result(tree_->first()) : 0; }
uint32_t NtxIndex::last() { return tree_ ? result(tree_->last()) : 0; }

bool NtxIndex::regain(uint32_t recno, ntx::Status& st) {
  if (tree_->on_entry() && tree_->recno() == recno) {
    st = ntx::Status::kOk;
    return true;
  }
  const std::string key = current_key();
  st = tree_->find(key, recno);
  if (st == ntx::Status::kOk) return true;
  if (st == ntx::Status::kCorrupt) return false;
  // Not in the index (appended while the index was closed): where it would stand.
  st = tree_->seek_entry(key, recno);
  return false;
}

uint32_t NtxIndex::next(uint32_t recno) {
  if (!tree_) return 0;
  ntx::Status st;
  if (regain(recno, st)) st = tree_->next();
  return result(st);
}

uint32_t NtxIndex::prev(uint32_t recno) {
  if (!tree_) return 0;
  ntx::Status st;
  if (regain(recno, st)) return result(tree_->prev());
  if (st == ntx::Status::kOk) return result(tree_->prev());
  if (st == ntx::Status::kEnd) return result(tree_->last());
  return result(st);
}

uint32_t NtxIndex::seek(const std::string& search) { return tree_ ? result(tree_->seek(search)) : 0; }

std::string NtxIndex::key_at(uint32_t recno) {
  if (tree_ && tree_->on_entry() && tree_->recno() == recno) return tree_->key();
  return current_key();
}

void NtxIndex::appended(uint32_t recno) {
  if (!tree_) return;
  upkeep(tree_->insert(current_key(), recno));
}

void NtxIndex::changing(uint32_t recno) {
  if (!tree_) return;
  pending_recno_ = recno;
  pending_key_ = current_key();
}

void NtxIndex::changed(uint32_t recno) {
  if (!tree_) return;
  std::string old_key = pending_recno_ == recno ? pending_key_ : current_key();
  pending_recno_ = 0;
  std::string new_key = current_key();
  if (new_key == old_key) {
    // The key stays; the entry must still be there.
    ntx::Status st = tree_->find(old_key, recno);
    if (st != ntx::Status::kOk) upkeep(st == ntx::Status::kEnd ? ntx::Status::kMissing : st);
    return;
  }
  ntx::Status st = tree_->remove(old_key, recno);
  if (st != ntx::Status::kOk) return upkeep(st);
  upkeep(tree_->insert(new_key, recno));
}

}  // namespace rt
