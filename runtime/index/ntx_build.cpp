#include "runtime/index/ntx_build.h"

#include <algorithm>
#include <cstring>

namespace rt::ntx {

void KeyTable::add(std::string_view key) {
  size_t n = std::min(key.size(), size_t(key_length_));
  bytes_.insert(bytes_.end(), key.begin(), key.begin() + long(n));
  bytes_.insert(bytes_.end(), size_t(key_length_) - n, uint8_t(' '));
}

std::vector<uint32_t> sorted_records(const KeyTable& keys) {
  // The first eight key bytes as one big-endian number decide most comparisons without
  // touching the key table.
  struct Entry {
    uint64_t prefix;
    uint32_t recno;
  };
  const size_t kl = size_t(keys.key_length());
  const size_t head = std::min<size_t>(kl, 8);
  std::vector<Entry> entries(keys.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint8_t* k = keys.key(uint32_t(i + 1));
    uint64_t prefix = 0;
    for (size_t b = 0; b < 8; ++b) prefix = (prefix << 8) | (b < head ? k[b] : 0);
    entries[i] = {prefix, uint32_t(i + 1)};
  }
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (kl > 8) {
      int c = std::memcmp(keys.key(a.recno) + 8, keys.key(b.recno) + 8, kl - 8);
      if (c != 0) return c < 0;
    }
    return a.recno < b.recno;
  });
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
