#include "runtime/index/ntx_build.h"

#include <algorithm>
#include <cstring>

namespace rt::ntx {

void KeyTable::add(std::string_view key) {
  size_t n = std::min(key.size(), size_t(key_length_));
  bytes_.insert(bytes_.end(), key.begin(), key.begin() + long(n));
  bytes_.insert(bytes_.end(), size_t(key_length_) - n, uint8_t(' '));
}

namespace {

// A record and eight of its key bytes as one big-endian number, which decides most comparisons
// without touching the key table.
struct SortEntry {
  uint64_t prefix;
  uint32_t recno;
};

// Runs shorter than this are sorted by comparison; longer ones a byte at a time.
constexpr size_t kRadixRun = 256;

// Key bytes offset .. offset + 7 of a key of `length` bytes (zeros past its end).
uint64_t prefix_at(const uint8_t* key, size_t offset, size_t length) {
  uint64_t prefix = 0;
  for (size_t b = offset; b < offset + 8; ++b) prefix = (prefix << 8) | (b < length ? key[b] : 0);
  return prefix;
}

// Sorts entries by prefix, keeping the order of equal prefixes: one counting pass per byte,
// from the last byte to the first, passing over the bytes that are the same in every entry
// (the padding of short keys, the leading digits of numbers).
void radix_by_prefix(SortEntry* first, SortEntry* last, std::vector<SortEntry>& scratch) {
  const size_t n = size_t(last - first);
  uint64_t any = 0, every = ~uint64_t(0);
  for (const SortEntry* e = first; e != last; ++e) {
    any |= e->prefix;
    every &= e->prefix;
  }
  scratch.resize(std::max(scratch.size(), n));
  SortEntry* from = first;
  SortEntry* to = scratch.data();
  for (int shift = 0; shift < 64; shift += 8) {
    if (((any ^ every) >> shift & 0xFF) == 0) continue;
    size_t start[257] = {};
    for (size_t i = 0; i < n; ++i) ++start[(from[i].prefix >> shift & 0xFF) + 1];
    for (int v = 0; v < 256; ++v) start[v + 1] += start[v];
    for (size_t i = 0; i < n; ++i) to[start[from[i].prefix >> shift & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != first) std::copy(from, from + n, first);
}

// Puts entries whose keys agree before byte `offset`, given in record order, in order by the
// rest of the key and then record number.
void sort_run(const KeyTable& keys, SortEntry* first, SortEntry* last, size_t offset,
              std::vector<SortEntry>& scratch) {
  const size_t kl = size_t(keys.key_length());
  if (size_t(last - first) < kRadixRun) {
    std::sort(first, last, [&](const SortEntry& a, const SortEntry& b) {
      const int c = std::memcmp(keys.key(a.recno) + offset, keys.key(b.recno) + offset, kl - offset);
      return c != 0 ? c < 0 : a.recno < b.recno;
    });
    return;
  }
  for (SortEntry* e = first; e != last; ++e) e->prefix = prefix_at(keys.key(e->recno), offset, kl);
  radix_by_prefix(first, last, scratch);  // equal prefixes stay in record order
  if (offset + 8 >= kl) return;
  for (SortEntry* run = first; run != last;) {
    SortEntry* end = run + 1;
    while (end != last && end->prefix == run->prefix) ++end;
    if (end - run > 1) sort_run(keys, run, end, offset + 8, scratch);
    run = end;
  }
}

}  // namespace

std::vector<uint32_t> sorted_records(const KeyTable& keys) {
  std::vector<SortEntry> entries(keys.size());
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = {0, uint32_t(i + 1)};
  std::vector<SortEntry> scratch;
  sort_run(keys, entries.data(), entries.data() + entries.size(), 0, scratch);
  std::vector<uint32_t> order(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].recno;
  return order;
}

namespace {

// Streams the pages of the tree. Entries arrive in key order at the leaf level; a level whose
// page is complete passes the next entry up as the separator, and every finished page passes
// its offset up as a child.
class PageWriter {
 public:
  PageWriter(PageIo& out, const Header& header, uint64_t entries) : out_(out) {
    layout_ = {header.key_length, header.max_keys};
    uint64_t keys = entries;
    for (;;) {
      uint64_t pages = (keys + 1 + uint64_t(layout_.max_keys)) / (uint64_t(layout_.max_keys) + 1);
      if (pages == 0) pages = 1;
      Level lv;
      lv.pages = pages;
      lv.base = (keys - (pages - 1)) / pages;
      lv.extra = (keys - (pages - 1)) % pages;
      lv.target = int(lv.base + (lv.extra > 0 ? 1 : 0));
      levels_.push_back(lv);
      if (pages == 1) break;
      keys = pages - 1;
    }
    for (Level& lv : levels_) reset(lv);
    buffer_.reserve(kFlushPages * kPageSize);
  }

  void add_key(size_t level, uint32_t recno, const uint8_t* key) {
    Level& lv = levels_[level];
    if (lv.await_separator) {
      lv.await_separator = false;
      add_key(level + 1, recno, key);
      return;
    }
    uint8_t* body = lv.page + layout_.body_offset(lv.keys);
    put32(body + 4, recno);
    std::memcpy(body + 8, key, size_t(layout_.key_length));
    lv.keys += 1;
    if (level == 0 && lv.keys == lv.target) finish(level);
  }

  void add_child(size_t level, uint32_t child) {
    Level& lv = levels_[level];
    put32(lv.page + layout_.body_offset(lv.keys), child);
    if (lv.keys == lv.target) finish(level);
  }

  // The empty index: a root leaf without entries.
  void finish_empty() { finish(0); }

  bool close() {
    flush();
    return ok_;
  }

 private:
  static constexpr size_t kFlushPages = 64;
  struct Level {
    uint64_t pages = 0, base = 0, extra = 0, index = 0;
    int target = 0;
    int keys = 0;
    bool await_separator = false;
    uint8_t page[kPageSize];
  };

  void reset(Level& lv) {
    std::memset(lv.page, 0, kPageSize);
    for (int i = 0; i <= layout_.max_keys; ++i) put16(lv.page + 2 + 2 * i, uint16_t(layout_.body_offset(i)));
    lv.keys = 0;
    lv.target = int(lv.base + (lv.index < lv.extra ? 1 : 0));
  }

  void finish(size_t level) {
    Level& lv = levels_[level];
    put16(lv.page, uint16_t(lv.keys));
    uint32_t offset;
    if (level + 1 == levels_.size()) {
      offset = kPageSize;  // the root
      ok_ = out_.write(offset, lv.page, kPageSize) && ok_;
    } else {
      offset = next_offset_;
      next_offset_ += kPageSize;
      buffer_.insert(buffer_.end(), lv.page, lv.page + kPageSize);
      if (buffer_.size() >= kFlushPages * kPageSize) flush();
    }
    lv.index += 1;
    reset(lv);
    if (level + 1 < levels_.size()) {
      lv.await_separator = true;
      add_child(level + 1, offset);
    }
  }

  void flush() {
    if (buffer_.empty()) return;
    ok_ = out_.write(buffer_start_, buffer_.data(), buffer_.size()) && ok_;
    buffer_start_ += buffer_.size();
    buffer_.clear();
  }

  PageIo& out_;
  PageLayout layout_;
  std::vector<Level> levels_;
  std::vector<uint8_t> buffer_;
  uint64_t buffer_start_ = 2 * kPageSize;
  uint32_t next_offset_ = 2 * kPageSize;
  bool ok_ = true;
};

}  // namespace

bool write_index(PageIo& out, const Header& header, const KeyTable& keys, const std::vector<uint32_t>& order) {
  Header h = header;
  h.root = kPageSize;
  h.first_free = 0;
  uint8_t head[kPageSize];
  encode_header(h, head);
  bool ok = out.write(0, head, kPageSize);

  PageWriter writer(out, h, order.size());
  if (order.empty()) writer.finish_empty();
  for (uint32_t recno : order) writer.add_key(0, recno, keys.key(recno));
  return writer.close() && ok;
}

}  // namespace rt::ntx
