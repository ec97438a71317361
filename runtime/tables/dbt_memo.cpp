#include "runtime/tables/dbt_memo.h"

#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"

namespace rt {

namespace {
constexpr size_t kCacheWindow = 64 * 1024;
// A read far from the window (a jump, as reading texts in index order often does) fetches this
// much, enough for a text of one or two blocks; a read that goes on from the window or lands
// a short way after it fetches twice the one before, up to the whole window. So texts read in
// file order (or forward with small gaps) soon cost one read per 64 KB, and a jump costs about
// one text's read instead of 64 KB.
constexpr size_t kJumpWindow = 1024;
constexpr size_t kBatchLimit = 1024 * 1024;
constexpr uint8_t kEnd = 0x1A;
constexpr size_t kEndBytes = 2;

uint64_t blocks_for(uint64_t bytes) { return (bytes + MemoFile::kBlockSize - 1) / MemoFile::kBlockSize; }

// The bytes of a stored text: the text cut at any 1Ah (reading would stop there anyway) and
// at 65535 bytes, two end bytes 1Ah 1Ah, zeros up to the block boundary. Our reader stops at
// the first end byte; dBASE III readers look for the pair and would otherwise read on into the
// texts that follow.
size_t append_stored(std::vector<uint8_t>& out, const std::string& text) {
  size_t n = std::min(text.size(), MemoFile::kMaxText);
  const void* end = std::memchr(text.data(), kEnd, n);
  if (end) n = size_t(static_cast<const char*>(end) - text.data());
  const size_t stored = size_t(blocks_for(n + kEndBytes) * MemoFile::kBlockSize);
  const size_t at = out.size();
  out.resize(at + stored, 0);
  std::memcpy(out.data() + at, text.data(), n);
  out[at + n] = kEnd;
  out[at + n + 1] = kEnd;
  return n;
}
}  // namespace

int MemoFile::attach(DosFile file, bool writable) {
  file_ = std::move(file);
  writable_ = writable;
  cache_.clear();
  pending_.clear();
  file_blocks_ = blocks_for(file_.size());
  uint8_t b0[4] = {0, 0, 0, 0};
  size_t done = 0;
  const int rc = file_.read_at(0, b0, 4, done);
  next_free_ = done == 4 ? pc::get32(b0) : 1;
  // A next free block past the end of the file is damage: trusting it would leave a hole of
  // that many blocks before the next text (up to 4 GB, where the 32-bit block numbers would
  // wrap round to block 0). New texts go to the end of the file instead.
  if (next_free_ == 0 || next_free_ > kMaxBlocks || next_free_ > file_blocks_)
    next_free_ = uint32_t(std::clamp<uint64_t>(file_blocks_, 1, kMaxBlocks));
  return rc;
}

int MemoFile::initialise(DosFile& file) {
  std::vector<uint8_t> block0(kBlockSize, 0);
  block0[0] = 1;
  size_t done = 0;
  const int rc = file.write_at(0, block0.data(), block0.size(), done);
  if (rc != 0) return rc;
  return done == block0.size() ? 0 : 39;  // 39: disk full
}

std::string MemoFile::read(uint32_t block) {
  std::string text;
  read(block, text);
  return text;
}

void MemoFile::read(uint32_t block, std::string& text, size_t limit) {
  text.clear();
  limit = std::min(limit, kMaxText);
  if (block == 0 || !file_.is_open() || block >= file_blocks_ || limit == 0) return;
  uint64_t pos = uint64_t(block) * kBlockSize;
  const auto near_window = [&](uint64_t at) {
    return !cache_.empty() && at >= cache_start_ && at - cache_start_ < cache_.size() + kCacheWindow;
  };
  // A jump (a text neither in the window nor a short way after it, as reading in index order
  // mostly finds) takes the text's first bytes from the file's mapping, without a system call;
  // a text that goes on beyond them is read on as usual.
  if (!near_window(pos) && pos < file_blocks_ * kBlockSize) {
    const size_t n = size_t(std::min<uint64_t>(kJumpWindow, file_blocks_ * kBlockSize - pos));
    if (const uint8_t* p = file_.view(pos, n)) {
      const size_t look = std::min(n, limit);
      const void* end = std::memchr(p, kEnd, look);
      const size_t take = end ? size_t(static_cast<const uint8_t*>(end) - p) : look;
      text.assign(reinterpret_cast<const char*>(p), take);
      if (end || take == limit) return;
      pos += take;
    }
  }
  while (text.size() < limit) {
    if (cache_.empty() || pos < cache_start_ || pos >= cache_start_ + cache_.size()) {
      const uint64_t window_end = cache_start_ + cache_.size();
      const bool goes_on = !cache_.empty() && pos >= window_end && pos - window_end < kCacheWindow;
      cache_.resize(goes_on ? std::min(kCacheWindow, std::max(kJumpWindow, 2 * cache_.size())) : kJumpWindow);
      size_t done = 0;
      if (file_.read_at(pos, cache_.data(), cache_.size(), done) != 0) done = 0;
      cache_.resize(done);
      cache_start_ = pos;
      if (done == 0) break;  // end of the file
    }
    const uint8_t* from = cache_.data() + (pos - cache_start_);
    size_t avail = size_t(cache_start_ + cache_.size() - pos);
    avail = std::min(avail, limit - text.size());
    const void* end = std::memchr(from, kEnd, avail);
    const size_t take = end ? size_t(static_cast<const uint8_t*>(end) - from) : avail;
    text.append(reinterpret_cast<const char*>(from), take);
    if (end) break;
    pos += take;
  }
}

void MemoFile::prefetch(uint32_t block) {
  if (block == 0 || !file_.is_open() || block >= file_blocks_) return;
  // The first two cache lines: the processor follows on by itself when the text is read further.
  constexpr size_t kLine = 64;
  const uint64_t pos = uint64_t(block) * kBlockSize;
  const size_t n = size_t(std::min<uint64_t>(2 * kLine, file_blocks_ * kBlockSize - pos));
  const uint8_t* p = file_.view(pos, n);
  if (!p) return;
  for (size_t at = 0; at < n; at += kLine) __builtin_prefetch(p + at);
}

uint32_t MemoFile::next_block() {
  uint64_t b = std::max<uint64_t>(next_free_, file_blocks_);
  if (!pending_.empty()) b = std::max<uint64_t>(b, pending_block_ + pending_.size() / kBlockSize);
  return uint32_t(std::max<uint64_t>(b, 1));
}

bool MemoFile::write_block0(bool& disk_full) {
  uint8_t b0[4];
  pc::put32(b0, next_free_);
  size_t done = 0;
  const int rc = file_.write_at(0, b0, 4, done);
  if (done != 4) disk_full = true;
  return rc == 0;
}

uint32_t MemoFile::write(const std::string& text, uint32_t old_block, bool& disk_full) {
  if (!file_.is_open() || !writable_) return 0;
  std::vector<uint8_t> stored;
  const size_t length = append_stored(stored, text);
  if (length == 0) return 0;  // the empty text needs no block
  cache_.clear();
  uint32_t block = old_block;
  const bool in_place = old_block != 0 && old_block < file_blocks_ && length + kEndBytes <= kBlockSize;
  if (!in_place) block = next_block();
  size_t done = 0;
  file_.write_at(uint64_t(block) * kBlockSize, stored.data(), stored.size(), done);
  if (done != stored.size()) disk_full = true;
  if (!in_place) {
    file_blocks_ = std::max<uint64_t>(file_blocks_, block + stored.size() / kBlockSize);
    next_free_ = uint32_t(block + stored.size() / kBlockSize);
    write_block0(disk_full);
  }
  return block;
}

uint32_t MemoFile::append_batched(const std::string& text, bool& disk_full) {
  if (!file_.is_open() || !writable_) return 0;
  if (text.empty() || text[0] == char(kEnd)) return 0;
  if (pending_.empty()) pending_block_ = next_block();
  const uint32_t block = uint32_t(pending_block_ + pending_.size() / kBlockSize);
  append_stored(pending_, text);
  if (pending_.size() >= kBatchLimit) flush(disk_full);
  return block;
}

void MemoFile::flush(bool& disk_full) {
  if (pending_.empty()) return;
  cache_.clear();
  size_t done = 0;
  file_.write_at(uint64_t(pending_block_) * kBlockSize, pending_.data(), pending_.size(), done);
  if (done != pending_.size()) disk_full = true;
  const uint64_t end = pending_block_ + pending_.size() / kBlockSize;
  file_blocks_ = std::max(file_blocks_, end);
  next_free_ = uint32_t(end);
  pending_.clear();
  write_block0(disk_full);
}

bool MemoFile::take_back(uint64_t size, uint32_t next_free) {
  if (!file_.is_open() || !writable_) return false;
  pending_.clear();
  cache_.clear();
  if (file_.truncate(size) != 0) return false;
  file_blocks_ = blocks_for(size);
  next_free_ = next_free == 0 ? 1 : next_free;
  bool full = false;
  return write_block0(full) && !full;
}

void MemoFile::close() {
  bool ignored = false;
  flush(ignored);
  file_.close();
}

}  // namespace rt
