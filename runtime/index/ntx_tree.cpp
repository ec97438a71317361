#include "runtime/index/ntx_tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace rt::ntx {

namespace {
// Pages kept in memory; enough for the upper levels of any index and a good share of leaves.
constexpr size_t kCachePages = 4096;
// No real index is this deep (every inner page has at least two children); deeper means a loop.
constexpr size_t kMaxDepth = 40;

int compare_search(const uint8_t* key, int key_length, std::string_view search) {
  size_t n = std::min(size_t(key_length), search.size());
  int c = std::memcmp(key, search.data(), n);
  if (c != 0) return c;
  return size_t(key_length) < search.size() ? -1 : 0;
}

int compare_entry(const uint8_t* key, uint32_t recno, std::string_view target, uint32_t target_recno) {
  int c = std::memcmp(key, target.data(), target.size());
  if (c != 0) return c;
  return recno < target_recno ? -1 : (recno > target_recno ? 1 : 0);
}
}  // namespace

HeaderStatus Tree::open(std::unique_ptr<PageIo> io, std::unique_ptr<Tree>& out) {
  out.reset();
  uint8_t page[kPageSize];
  uint64_t size = io->size();
  if (size < kPageSize || !io->read(0, page, kPageSize)) {
    // Too short to hold a header: no index, unless it starts like one.
    if (size >= 2 && io->read(0, page, 2) && get16(page) == kSignature) return HeaderStatus::kDamaged;
    return HeaderStatus::kNotIndex;
  }
  Header h;
  HeaderStatus st = decode_header(page, size, h);
  if (st != HeaderStatus::kOk) return st;
  out.reset(new Tree(std::move(io), h));
  return HeaderStatus::kOk;
}

Tree::Tree(std::unique_ptr<PageIo> io, const Header& h) : io_(std::move(io)), header_(h) {
  layout_.key_length = h.key_length;
  layout_.max_keys = h.max_keys;
  file_size_ = io_->size();
}

const uint8_t* Tree::page(uint32_t offset) {
  if (!dirty_.empty()) {
    auto d = dirty_.find(offset);
    if (d != dirty_.end()) return d->second.get();
  }
  if (!cache_.empty() && cache_.front().offset == offset) return cache_.front().bytes;
  if (offset < kPageSize || uint64_t(offset) + kPageSize > file_size_) return nullptr;
  auto hit = cache_index_.find(offset);
  if (hit != cache_index_.end()) {
    cache_.splice(cache_.begin(), cache_, hit->second);
    return hit->second->bytes;
  }
  if (cache_.size() >= kCachePages) {
    // Full: the least recently used page makes room (no allocation per page read).
    if (cache_.back().bytes == cur_page_) cur_page_ = nullptr;
    cache_index_.erase(cache_.back().offset);
    cache_.splice(cache_.begin(), cache_, std::prev(cache_.end()));
  } else {
    cache_.emplace_front();
  }
  Cached& c = cache_.front();
  c.offset = offset;
  bool good = true;
  // A batch reads each page once, from places all over the file: a read costs less than the
  // fault of a first touch of the mapping there.
  if (const uint8_t* mapped = batching_ ? nullptr : io_->view(offset, kPageSize)) std::memcpy(c.bytes, mapped, kPageSize);
  else good = io_->read(offset, c.bytes, kPageSize);
  if (good) {
    PageView v{c.bytes, &layout_};
    int n = v.count();
    good = n <= layout_.max_keys;
    for (int i = 0; good && i <= n; ++i) good = layout_.body_fits(v.slot(i));
    bool leaf = good && v.child(0) == 0;
    for (int i = 1; good && i <= n; ++i) good = (v.child(i) == 0) == leaf;
  }
  if (!good) {
    cache_.pop_front();
    return nullptr;
  }
  cache_index_[offset] = cache_.begin();
  return c.bytes;
}

void Tree::trim_cache() {
  if (cache_.size() > kCachePages) cur_page_ = nullptr;
  while (cache_.size() > kCachePages) {
    cache_index_.erase(cache_.back().offset);
    cache_.pop_back();
  }
}

void Tree::forget(uint32_t offset) {
  cur_page_ = nullptr;
  auto hit = cache_index_.find(offset);
  if (hit == cache_index_.end()) return;
  cache_.erase(hit->second);
  cache_index_.erase(hit);
}

void Tree::off_entry() {
  on_entry_ = false;
  cur_page_ = nullptr;
  stack_.clear();
}

Status Tree::land(const uint8_t* p) {
  const Level& top = stack_.back();
  PageView v{p, &layout_};
  cur_recno_ = v.recno(top.slot);
  cur_key_.assign(reinterpret_cast<const char*>(v.key(top.slot)), size_t(layout_.key_length));
  cur_page_ = p;
  on_entry_ = true;
  return Status::kOk;
}

Status Tree::settle_forward() {
  while (!stack_.empty()) {
    const uint8_t* p = page(stack_.back().page);
    if (!p) return off_entry(), Status::kCorrupt;
    if (stack_.back().slot < get16(p)) return land(p);
    stack_.pop_back();
  }
  off_entry();
  return Status::kEnd;
}

Status Tree::settle_backward() {
  while (!stack_.empty()) {
    const uint8_t* p = page(stack_.back().page);
    if (!p) return off_entry(), Status::kCorrupt;
    int slot = stack_.back().slot;
    if (slot >= 0 && slot < get16(p)) return land(p);
    stack_.pop_back();
    if (!stack_.empty()) stack_.back().slot -= 1;
  }
  off_entry();
  return Status::kEnd;
}

Status Tree::descend_left(uint32_t offset) {
  for (;;) {
    const uint8_t* p = page(offset);
    if (!p || stack_.size() >= kMaxDepth) return off_entry(), Status::kCorrupt;
    stack_.push_back({offset, 0});
    PageView v{p, &layout_};
    if (v.child(0) == 0) break;
    offset = v.child(0);
  }
  return settle_forward();
}

Status Tree::descend_right(uint32_t offset) {
  for (;;) {
    const uint8_t* p = page(offset);
    if (!p || stack_.size() >= kMaxDepth) return off_entry(), Status::kCorrupt;
    PageView v{p, &layout_};
    int n = v.count();
    if (v.child(n) == 0) {
      stack_.push_back({offset, n - 1});
      break;
    }
    stack_.push_back({offset, n});
    offset = v.child(n);
  }
  return settle_backward();
}

Status Tree::count_step(int direction) {
  // A walk can never meet more entries than the file has room for; more means pages that
  // are reached twice. The count is for one direction: a user stepping to and fro (the record
  // screen, a browse) may take any number of steps in all.
  if (direction != walk_direction_) {
    walk_direction_ = direction;
    steps_ = 0;
  }
  uint64_t limit = (file_size_ / kPageSize + 1) * uint64_t(layout_.max_keys + 1);
  return ++steps_ > limit ? Status::kCorrupt : Status::kOk;
}

uint32_t Tree::recno_ahead(int steps) const {
  if (!on_entry_ || !cur_page_) return 0;
  const PageView at{cur_page_, &layout_};
  const int slot = stack_.back().slot + steps;
  if (at.child(0) != 0 || slot < 0 || slot >= at.count()) return 0;
  return at.recno(slot);
}

Status Tree::first() {
  trim_cache();
  off_entry();
  steps_ = 0;
  return descend_left(header_.root);
}

Status Tree::last() {
  trim_cache();
  off_entry();
  steps_ = 0;
  return descend_right(header_.root);
}

Status Tree::next() {
  if (!on_entry_) return Status::kEnd;
  if (count_step(+1) != Status::kOk) return off_entry(), Status::kCorrupt;
  Level& top = stack_.back();
  if (cur_page_) {
    // Within a leaf the next entry is the next slot of the page at hand.
    const PageView at{cur_page_, &layout_};
    if (at.child(0) == 0 && top.slot + 1 < at.count()) {
      top.slot += 1;
      return land(cur_page_);
    }
  }
  trim_cache();
  const uint8_t* p = page(top.page);
  if (!p) return off_entry(), Status::kCorrupt;
  PageView v{p, &layout_};
  top.slot += 1;
  if (v.child(0) == 0) return settle_forward();
  const Status st = descend_left(v.child(top.slot));
  if (st == Status::kOk) hint_neighbour_leaf(+1);
  return st;
}

Status Tree::prev() {
  if (!on_entry_) return Status::kEnd;
  if (count_step(-1) != Status::kOk) return off_entry(), Status::kCorrupt;
  Level& top = stack_.back();
  if (cur_page_) {
    const PageView at{cur_page_, &layout_};
    if (at.child(0) == 0 && top.slot > 0 && top.slot - 1 < at.count()) {
      top.slot -= 1;
      return land(cur_page_);
    }
  }
  trim_cache();
  const uint8_t* p = page(top.page);
  if (!p) return off_entry(), Status::kCorrupt;
  PageView v{p, &layout_};
  if (v.child(0) == 0) {
    top.slot -= 1;
    return settle_backward();
  }
  const Status st = descend_right(v.child(top.slot));
  if (st == Status::kOk) hint_neighbour_leaf(-1);
  return st;
}

void Tree::hint_neighbour_leaf(int direction) {
  // Just landed on a leaf: its parent names the leaf a walk in this direction reads next.
  // Asking for that page's bytes now lets them arrive while this leaf is walked.
  if (stack_.size() < 2) return;
  const Level& parent = stack_[stack_.size() - 2];
  const uint8_t* p = page(parent.page);
  if (!p) return;
  const PageView v{p, &layout_};
  const int slot = parent.slot + direction;
  if (slot < 0 || slot > v.count()) return;
  const uint32_t offset = v.child(slot);
  if (offset < kPageSize || uint64_t(offset) + kPageSize > file_size_ || cache_index_.count(offset)) return;
  if (const uint8_t* bytes = io_->view(offset, kPageSize))
    for (size_t at = 0; at < kPageSize; at += 64) __builtin_prefetch(bytes + at);
}

// Walks down from the root to the first item that `before` does not place ahead of what is
// looked for, then settles on the first entry at or after it.
template <class Before>
Status Tree::descend(Before before) {
  off_entry();
  steps_ = 0;
  uint32_t offset = header_.root;
  for (;;) {
    const uint8_t* p = page(offset);
    if (!p || stack_.size() >= kMaxDepth) return off_entry(), Status::kCorrupt;
    PageView v{p, &layout_};
    int lo = 0, hi = v.count();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (before(v, mid)) lo = mid + 1;
      else hi = mid;
    }
    stack_.push_back({offset, lo});
    if (v.child(0) == 0) break;
    offset = v.child(lo);
  }
  return settle_forward();
}

Status Tree::seek(std::string_view search) {
  trim_cache();
  return descend([&](const PageView& v, int i) { return compare_search(v.key(i), layout_.key_length, search) < 0; });
}

Status Tree::lower_bound(std::string_view key, uint32_t recno) {
  return descend([&](const PageView& v, int i) { return compare_entry(v.key(i), v.recno(i), key, recno) < 0; });
}

Status Tree::seek_entry(std::string_view key, uint32_t recno) {
  trim_cache();
  std::string k(key.substr(0, size_t(layout_.key_length)));
  k.resize(size_t(layout_.key_length), ' ');
  return lower_bound(k, recno);
}

Status Tree::find(std::string_view key, uint32_t recno) {
  trim_cache();
  if (key.size() != size_t(layout_.key_length)) return off_entry(), Status::kMissing;
  Status st = lower_bound(key, recno);
  if (st == Status::kCorrupt) return st;
  if (st == Status::kOk && cur_recno_ == recno && cur_key_ == key) return st;
  // Indexes made elsewhere need not order equal keys by record number: look at all of them.
  st = seek(key);
  while (st == Status::kOk && cur_key_ == key) {
    if (cur_recno_ == recno) return st;
    st = next();
  }
  if (st == Status::kCorrupt) return st;
  off_entry();
  return Status::kMissing;
}

bool Tree::read_node(uint32_t offset, Node& node) {
  const uint8_t* p = page(offset);
  if (!p) return false;
  PageView v{p, &layout_};
  node.offset = offset;
  node.items.resize(size_t(v.count()) + 1);
  for (int i = 0; i <= v.count(); ++i) {
    Item& it = node.items[size_t(i)];
    it.child = v.child(i);
    it.recno = v.recno(i);
    it.key.assign(reinterpret_cast<const char*>(v.key(i)), size_t(layout_.key_length));
  }
  return true;
}

Status Tree::write_node(const Node& node) {
  uint8_t bytes[kPageSize];
  std::memset(bytes, 0, sizeof bytes);
  put16(bytes, uint16_t(node.count()));
  for (int i = 0; i <= layout_.max_keys; ++i) put16(bytes + 2 + 2 * i, uint16_t(layout_.body_offset(i)));
  for (int i = 0; i <= node.count(); ++i) {
    const Item& it = node.items[size_t(i)];
    uint8_t* body = bytes + layout_.body_offset(i);
    put32(body, it.child);
    put32(body + 4, i < node.count() ? it.recno : 0);
    if (i < node.count()) std::memcpy(body + 8, it.key.data(), std::min(it.key.size(), size_t(layout_.key_length)));
  }
  return put_page(node.offset, bytes);
}

Status Tree::put_page(uint32_t offset, const uint8_t* bytes) {
  forget(offset);
  file_size_ = std::max(file_size_, uint64_t(offset) + kPageSize);
  if (batching_) {
    std::unique_ptr<uint8_t[]>& kept = dirty_[offset];
    if (!kept) kept = std::make_unique<uint8_t[]>(kPageSize);
    std::memcpy(kept.get(), bytes, kPageSize);
    return Status::kOk;
  }
  return io_->write(offset, bytes, kPageSize) ? Status::kOk : Status::kWriteFailed;
}

// The common insert: the leaf has room. The new item goes into the body the leaf does not use
// yet (the one named by the offset after the last item's) and the offsets from the new slot on
// move up by one; no other byte of the page changes, as the layout intends. kMissing when the
// leaf is full or its unused body overlaps one in use (a page from elsewhere laid out oddly):
// the general insert rewrites the page then.
Status Tree::insert_in_leaf(const Level& leaf, const std::string& key, uint32_t recno) {
  const uint8_t* p = page(leaf.page);
  if (!p) return Status::kCorrupt;
  const PageView v{p, &layout_};
  const int n = v.count();
  if (n >= layout_.max_keys || v.child(0) != 0) return Status::kMissing;
  const uint16_t body = v.slot(n + 1);
  if (!layout_.body_fits(body)) return Status::kMissing;
  for (int i = 0; i <= n; ++i)
    if (std::abs(int(v.slot(i)) - int(body)) < layout_.item_size()) return Status::kMissing;
  uint8_t bytes[kPageSize];
  std::memcpy(bytes, p, kPageSize);
  put32(bytes + body, 0);
  put32(bytes + body + 4, recno);
  std::memcpy(bytes + body + 8, key.data(), size_t(layout_.key_length));
  uint8_t* offsets = bytes + 2;
  std::memmove(offsets + 2 * (leaf.slot + 1), offsets + 2 * leaf.slot, size_t(2 * (n + 1 - leaf.slot)));
  put16(offsets + 2 * leaf.slot, body);
  put16(bytes, uint16_t(n + 1));
  return put_page(leaf.page, bytes);
}

Status Tree::end_batch() {
  batching_ = false;
  cur_page_ = nullptr;
  Status st = Status::kOk;
  std::vector<uint8_t> run;
  uint32_t run_start = 0;
  auto write_run = [&] {
    if (!run.empty() && st == Status::kOk && !io_->write(run_start, run.data(), run.size())) st = Status::kWriteFailed;
    run.clear();
  };
  for (const auto& [offset, bytes] : dirty_) {
    if (!run.empty() && offset != run_start + run.size()) write_run();
    if (run.empty()) run_start = offset;
    run.insert(run.end(), bytes.get(), bytes.get() + kPageSize);
  }
  write_run();
  dirty_.clear();
  return st;
}

Status Tree::write_header() {
  uint8_t bytes[kPageSize];
  if (!io_->read(0, bytes, kPageSize)) return Status::kWriteFailed;
  put32(bytes + 4, header_.root);
  put32(bytes + 8, header_.first_free);
  return io_->write(0, bytes, kPageSize) ? Status::kOk : Status::kWriteFailed;
}

Status Tree::allocate(uint32_t& offset) {
  uint32_t head = header_.first_free;
  if (head != 0 && uint64_t(head) + kPageSize <= file_size_ && head >= kPageSize) {
    uint8_t link[4];
    if (io_->read(head, link, 4)) {
      uint32_t next = get32(link);
      if (next == head || next < kPageSize || uint64_t(next) + kPageSize > file_size_) next = 0;
      header_.first_free = next;
      forget(head);
      offset = head;
      return write_header();
    }
  }
  header_.first_free = 0;
  uint64_t end = (file_size_ + kPageSize - 1) / kPageSize * kPageSize;
  if (end + kPageSize > UINT32_MAX) return Status::kWriteFailed;
  offset = uint32_t(end);
  file_size_ = end + kPageSize;
  return Status::kOk;
}

Status Tree::release(uint32_t offset) {
  uint8_t bytes[kPageSize];
  std::memset(bytes, 0, sizeof bytes);
  put32(bytes, header_.first_free);
  forget(offset);
  if (!io_->write(offset, bytes, kPageSize)) return Status::kWriteFailed;
  header_.first_free = offset;
  return write_header();
}

Status Tree::insert(std::string_view key, uint32_t recno) {
  trim_cache();
  off_entry();
  std::string k(key.substr(0, size_t(layout_.key_length)));
  k.resize(size_t(layout_.key_length), ' ');

  std::vector<Level> path;
  uint32_t offset = header_.root;
  for (;;) {
    const uint8_t* p = page(offset);
    if (!p || path.size() >= kMaxDepth) return Status::kCorrupt;
    PageView v{p, &layout_};
    int lo = 0, hi = v.count();
    while (lo < hi) {  // after every entry not above the new one
      int mid = (lo + hi) / 2;
      if (compare_entry(v.key(mid), v.recno(mid), k, recno) <= 0) lo = mid + 1;
      else hi = mid;
    }
    path.push_back({offset, lo});
    if (v.child(0) == 0) break;
    offset = v.child(lo);
  }

  if (const Status fast = insert_in_leaf(path.back(), k, recno); fast != Status::kMissing) return fast;

  Item carry{0, recno, k};
  for (size_t level = path.size(); level-- > 0;) {
    Node node;
    if (!read_node(path[level].page, node)) return Status::kCorrupt;
    node.items.insert(node.items.begin() + path[level].slot, carry);
    if (node.count() <= layout_.max_keys) return write_node(node);

    // Split: the lower half moves to a new page, the middle entry goes up, the upper half
    // stays where the parent already points.
    size_t h = size_t(layout_.max_keys / 2);
    Node left;
    left.items.assign(node.items.begin(), node.items.begin() + long(h));
    left.items.push_back({node.items[h].child, 0, std::string()});
    Item up = node.items[h];
    node.items.erase(node.items.begin(), node.items.begin() + long(h) + 1);
    Status st = allocate(left.offset);
    if (st != Status::kOk) return st;
    if ((st = write_node(left)) != Status::kOk) return st;
    if ((st = write_node(node)) != Status::kOk) return st;
    carry = {left.offset, up.recno, up.key};
    if (level == 0) {
      Node root;
      st = allocate(root.offset);
      if (st != Status::kOk) return st;
      root.items = {carry, Item{node.offset, 0, std::string()}};
      if ((st = write_node(root)) != Status::kOk) return st;
      header_.root = root.offset;
      return write_header();
    }
  }
  return Status::kOk;
}

Status Tree::remove(std::string_view key, uint32_t recno) {
  std::string k(key.substr(0, size_t(layout_.key_length)));
  k.resize(size_t(layout_.key_length), ' ');
  Status st = find(k, recno);
  if (st != Status::kOk) return st == Status::kEnd ? Status::kMissing : st;
  std::vector<Level> path = stack_;
  off_entry();

  Node target;
  if (!read_node(path.back().page, target)) return Status::kCorrupt;
  size_t slot = size_t(path.back().slot);
  if (!target.leaf()) {
    // An entry of an inner page is replaced by the entry just before it, which sits in a leaf.
    uint32_t offset = target.items[slot].child;
    Node n;
    for (;;) {
      if (!read_node(offset, n) || path.size() >= kMaxDepth) return Status::kCorrupt;
      if (n.leaf()) break;
      path.push_back({offset, n.count()});
      offset = n.items.back().child;
    }
    if (n.count() < 1) return Status::kCorrupt;
    path.push_back({offset, n.count() - 1});
    target.items[slot].recno = n.items[size_t(n.count() - 1)].recno;
    target.items[slot].key = n.items[size_t(n.count() - 1)].key;
    if ((st = write_node(target)) != Status::kOk) return st;
    target = n;
    slot = size_t(n.count() - 1);
  }
  target.items.erase(target.items.begin() + long(slot));
  if ((st = write_node(target)) != Status::kOk) return st;
  return fix_underflow(path);
}

Status Tree::fix_underflow(std::vector<Level>& path) {
  Status st = Status::kOk;
  for (size_t level = path.size() - 1; level > 0; --level) {
    Node node;
    if (!read_node(path[level].page, node)) return Status::kCorrupt;
    if (node.count() > 0) break;
    Node parent;
    if (!read_node(path[level - 1].page, parent)) return Status::kCorrupt;
    size_t j = size_t(path[level - 1].slot);
    if (j > size_t(parent.count()) || parent.items[j].child != node.offset || parent.count() < 1)
      return Status::kCorrupt;

    if (j > 0) {
      Node left;
      if (!read_node(parent.items[j - 1].child, left)) return Status::kCorrupt;
      Item& sep = parent.items[j - 1];
      if (left.count() >= 2) {
        // Borrow the left neighbour's last entry through the parent.
        Item moved = left.items[size_t(left.count() - 1)];
        uint32_t moved_child = left.items.back().child;
        left.items.pop_back();
        node.items.insert(node.items.begin(), Item{moved_child, sep.recno, sep.key});
        sep.recno = moved.recno;
        sep.key = moved.key;
        if ((st = write_node(left)) != Status::kOk || (st = write_node(node)) != Status::kOk) return st;
        return write_node(parent);
      }
      // Merge the left neighbour, the separating entry and this page into this page.
      Node merged;
      merged.offset = node.offset;
      merged.items.assign(left.items.begin(), left.items.end() - 1);
      merged.items.push_back(Item{left.items.back().child, sep.recno, sep.key});
      merged.items.insert(merged.items.end(), node.items.begin(), node.items.end());
      if ((st = write_node(merged)) != Status::kOk) return st;
      parent.items.erase(parent.items.begin() + long(j - 1));
      if ((st = write_node(parent)) != Status::kOk || (st = release(left.offset)) != Status::kOk) return st;
      path[level - 1].slot = int(j - 1);
    } else {
      Node right;
      if (!read_node(parent.items[1].child, right)) return Status::kCorrupt;
      Item& sep = parent.items[0];
      if (right.count() >= 2) {
        node.items.back().recno = sep.recno;
        node.items.back().key = sep.key;
        node.items.push_back(Item{right.items[0].child, 0, std::string()});
        sep.recno = right.items[0].recno;
        sep.key = right.items[0].key;
        right.items.erase(right.items.begin());
        if ((st = write_node(right)) != Status::kOk || (st = write_node(node)) != Status::kOk) return st;
        return write_node(parent);
      }
      Node merged;
      merged.offset = right.offset;
      merged.items.push_back(Item{node.items[0].child, sep.recno, sep.key});
      merged.items.insert(merged.items.end(), right.items.begin(), right.items.end());
      if ((st = write_node(merged)) != Status::kOk) return st;
      parent.items.erase(parent.items.begin());
      if ((st = write_node(parent)) != Status::kOk || (st = release(node.offset)) != Status::kOk) return st;
    }
  }
  // A root left without entries hands the tree to its only child.
  Node root;
  if (!read_node(header_.root, root)) return Status::kCorrupt;
  if (root.count() == 0 && !root.leaf()) {
    uint32_t old = header_.root;
    header_.root = root.items[0].child;
    if ((st = write_header()) != Status::kOk) return st;
    return release(old);
  }
  return Status::kOk;
}

}  // namespace rt::ntx
