/*
 * Checks an index file without trusting it. The header is decoded first. Then the tree is walked
 * depth-first from the root. Each page's bounds, item slots, leaf/inner consistency and leaf depth
 * are tested, and its entries are checked in key order for sort order and record coverage. Last,
 * the free list is followed and compared with the pages the walk reached. At most 20 problems are
 * kept.
 */
#include "runtime/index/ntx_check.h"

#include <cstring>
#include <unordered_set>

#include "runtime/index/ntx_format.h"

namespace rt::ntx {

namespace {

class Checker {
 public:
  Checker(PageIo& io, const CheckOptions& options, CheckReport& report)
      : io_(io), options_(options), report_(report), size_(io.size()) {}

  void run() {
    uint8_t head[kPageSize];
    // problem() returns void, so `return problem(...)` records the problem and stops the check;
    // nothing below runs without a readable, sound header.
    if (size_ < kPageSize || !io_.read(0, head, kPageSize)) return problem("file shorter than its header");
    if (decode_header(head, size_, header_) != HeaderStatus::kOk) return problem("header is not a sound index header");
    layout_ = {header_.key_length, header_.max_keys};
    // seen_ is indexed by record number, so slot 0 stays unused.
    if (options_.record_count) seen_.assign(size_t(*options_.record_count) + 1, false);
    walk(header_.root, 1, true);
    if (options_.record_count) {
      for (uint32_t r = 1; r <= *options_.record_count; ++r)
        if (!seen_[r]) return problem("record " + std::to_string(r) + " has no entry");
    }
    check_free_list();
  }

 private:
  void problem(const std::string& what) {
    if (report_.problems.size() < 20) report_.problems.push_back(what);
  }

  // A page must start after the header page and end within the file's size.
  bool in_file(uint32_t offset) const { return offset >= kPageSize && uint64_t(offset) + kPageSize <= size_; }

  void walk(uint32_t offset, int depth, bool root) {
    std::string where = "page " + std::to_string(offset);
    if (!in_file(offset)) return problem(where + " lies outside the file");
    // Marking pages as visited bounds the walk: a page named by two parents, or a cycle, is
    // reported once and never walked again.
    if (!visited_.insert(offset).second) return problem(where + " is reached twice");
    uint8_t bytes[kPageSize];
    if (!io_.read(offset, bytes, kPageSize)) return problem(where + " cannot be read");
    report_.pages += 1;
    PageView v{bytes, &layout_};
    int n = v.count();
    if (n > layout_.max_keys) return problem(where + " holds more keys than a page can");
    // Only the root may be empty (the empty index). An empty inner page is noted, but the walk
    // goes on.
    if (!root && n < 1) problem(where + " holds no key");
    std::unordered_set<uint16_t> bodies;
    // There are n+1 slots, because slot n carries only the rightmost child.
    for (int i = 0; i <= n; ++i) {
      if (!layout_.body_fits(v.slot(i))) return problem(where + " has an item outside the page");
      if (!bodies.insert(v.slot(i)).second) return problem(where + " names one item twice");
    }
    bool leaf = v.child(0) == 0;
    for (int i = 0; i <= n; ++i) {
      if ((v.child(i) == 0) != leaf) return problem(where + " mixes leaf and inner items");
    }
    if (leaf) {
      if (leaf_depth_ == 0) leaf_depth_ = depth;
      else if (leaf_depth_ != depth) problem(where + " is a leaf at another depth");
      report_.depth = leaf_depth_;
    }
    // Child i is walked before key i, so entries reach entry() in key order; with n=2 the order is
    // child 0, key 0, child 1, key 1, child 2.
    for (int i = 0; i <= n; ++i) {
      if (!leaf) walk(v.child(i), depth + 1, false);
      if (i < n) entry(v.key(i), v.recno(i), where);
    }
  }

  void entry(const uint8_t* key, uint32_t recno, const std::string& where) {
    report_.entries += 1;
    std::string k(reinterpret_cast<const char*>(key), size_t(layout_.key_length));
    if (have_last_) {
      int c = std::memcmp(last_key_.data(), k.data(), k.size());
      if (c > 0) problem(where + ": key out of order");
      else if (c == 0 && options_.equal_keys_by_record && last_recno_ >= recno)
        problem(where + ": equal keys out of record order");
    }
    have_last_ = true;
    last_key_ = std::move(k);
    last_recno_ = recno;
    if (options_.record_count) {
      // A record number out of range is reported but not marked as seen, so it cannot also hide a
      // missing record.
      if (recno < 1 || recno > *options_.record_count) problem(where + ": record number " + std::to_string(recno) + " out of range");
      else if (seen_[recno]) problem(where + ": record " + std::to_string(recno) + " twice");
      else seen_[recno] = true;
    }
  }

  void check_free_list() {
    uint32_t offset = header_.first_free;
    std::unordered_set<uint32_t> free_pages;
    while (offset != 0) {
      std::string where = "free page " + std::to_string(offset);
      if (!in_file(offset)) return problem(where + " lies outside the file");
      if (visited_.count(offset)) return problem(where + " is also in the tree");
      // A page met twice on the free list means the links loop, so the walk stops there.
      if (!free_pages.insert(offset).second) return problem(where + " closes a loop");
      uint8_t link[4];
      // The first four bytes of a free page hold the offset of the next one; 0 ends the list.
      if (!io_.read(offset, link, 4)) return problem(where + " cannot be read");
      offset = get32(link);
    }
  }

  PageIo& io_;
  const CheckOptions& options_;
  CheckReport& report_;
  uint64_t size_;
  Header header_;
  PageLayout layout_;
  std::unordered_set<uint32_t> visited_;
  std::vector<bool> seen_;
  int leaf_depth_ = 0;
  bool have_last_ = false;
  std::string last_key_;
  uint32_t last_recno_ = 0;
};

}  // namespace

CheckReport check_index(PageIo& io, const CheckOptions& options) {
  CheckReport report;
  Checker(io, options, report).run();
  return report;
}

}  // namespace rt::ntx
