// An open .NTX index: the B-tree of key pages with a cursor that walks it in key order, seeks,
// and single-key insert and remove for keeping the index up to date.
//
// Every page read is checked before use (within the file, count within the page's capacity,
// item offsets inside the page, children all present or all absent), descents are bounded in
// depth and a walk in one direction is bounded by the most entries the file could hold, so a
// damaged file gives kCorrupt and never a crash or an endless walk.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/index/ntx_format.h"
#include "runtime/index/ntx_pages.h"

namespace rt::ntx {

enum class Status {
  kOk,
  kEnd,          // no entry there (past the last, before the first, not found by a seek)
  kMissing,      // the entry to remove or find is not in the index
  kCorrupt,      // the file breaks the page layout
  kWriteFailed,  // a page could not be written whole (a full disk)
};

class Tree {
 public:
  // Reads and checks the header. kNotIndex / kDamaged leave `out` empty.
  static HeaderStatus open(std::unique_ptr<PageIo> io, std::unique_ptr<Tree>& out);

  const Header& header() const { return header_; }
  int key_length() const { return header_.key_length; }
  PageIo& io() { return *io_; }
  const PageIo& io() const { return *io_; }

  // Cursor. Each returns kOk when it is on an entry, kEnd when it fell off, kCorrupt.
  Status first();
  Status last();
  Status next();
  Status prev();
  // The first entry whose key, compared byte by byte over the search length, is not less than
  // `search` (a key shorter than the search text counts as less when it is a prefix of it).
  Status seek(std::string_view search);
  // The entry with exactly this key and record number.
  Status find(std::string_view key, uint32_t recno);
  // The first entry not below (key, record number): where that entry stands or would stand.
  Status seek_entry(std::string_view key, uint32_t recno);
  bool on_entry() const { return on_entry_; }
  uint32_t recno() const { return cur_recno_; }
  // The record number of the entry `steps` entries after (negative: before) the current one
  // when the page at hand holds it, else 0. Reads nothing: a hint for reading records ahead.
  uint32_t recno_ahead(int steps) const;
  const std::string& key() const { return cur_key_; }

  // Keeping the index up to date; both leave the cursor off any entry.
  Status insert(std::string_view key, uint32_t recno);
  Status remove(std::string_view key, uint32_t recno);

  // A batch of changes: from begin_batch() on, the key pages that insert and remove write stay
  // in memory and reach the file at end_batch(), each page once, in file order (adjacent pages
  // in one write). Many keys added at once touch the same pages again and again (keys equal
  // but for the record number all go to the end of their run); each of those pages is then
  // written once instead of once per key. A kill before end_batch() leaves the file as it was
  // at begin_batch() or, part way through end_batch(), with only some pages new: callers trust
  // the file again only once they know end_batch() returned kOk.
  void begin_batch() { batching_ = true; }
  Status end_batch();

 private:
  struct Item {
    uint32_t child = 0;
    uint32_t recno = 0;
    std::string key;
  };
  struct Node {
    uint32_t offset = 0;
    std::vector<Item> items;  // count + 1 items; the last holds only a child
    int count() const { return int(items.size()) - 1; }
    bool leaf() const { return items[0].child == 0; }
  };
  struct Cached {
    uint32_t offset;
    uint8_t bytes[kPageSize];
  };
  struct Level {
    uint32_t page;
    int slot;
  };

  Tree(std::unique_ptr<PageIo> io, const Header& h);
  const uint8_t* page(uint32_t offset);  // checked page, nullptr when damaged
  void trim_cache();
  void forget(uint32_t offset);
  Status descend_left(uint32_t offset);
  Status descend_right(uint32_t offset);
  Status settle_forward();
  Status settle_backward();
  Status land(const uint8_t* page);
  Status lower_bound(std::string_view key, uint32_t recno);
  template <class Before>
  Status descend(Before before);
  Status count_step(int direction);
  void hint_neighbour_leaf(int direction);
  void off_entry();

  bool read_node(uint32_t offset, Node& node);
  Status write_node(const Node& node);
  Status put_page(uint32_t offset, const uint8_t* bytes);
  Status insert_in_leaf(const Level& leaf, const std::string& key, uint32_t recno);
  Status write_header();
  Status allocate(uint32_t& offset);
  Status release(uint32_t offset);
  Status fix_underflow(std::vector<Level>& path);

  std::unique_ptr<PageIo> io_;
  Header header_;
  PageLayout layout_;
  uint64_t file_size_ = 0;

  bool batching_ = false;
  std::map<uint32_t, std::unique_ptr<uint8_t[]>> dirty_;  // pages written during a batch

  std::unordered_map<uint32_t, std::list<Cached>::iterator> cache_index_;
  std::list<Cached> cache_;  // most recently used first

  std::vector<Level> stack_;
  // The page of the current entry (a cached page, the last one of stack_), so that stepping
  // within one page needs no cache lookup; nullptr whenever that page may have left the cache.
  const uint8_t* cur_page_ = nullptr;
  bool on_entry_ = false;
  uint32_t cur_recno_ = 0;
  std::string cur_key_;
  uint64_t steps_ = 0;        // steps of the current walk in one direction
  int walk_direction_ = 0;    // +1 / -1: the direction steps_ counts
};

}  // namespace rt::ntx
