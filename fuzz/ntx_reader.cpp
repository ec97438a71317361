// Fuzz target: any bytes as an index file. Opening, walking both ways, seeking, upkeep and the
// invariant checker must end without a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/index/ntx_check.h"
#include "runtime/index/ntx_tree.h"

using namespace rt::ntx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    MemoryPageIo raw(bytes);
    (void)check_index(raw, {uint32_t(100), true});
  }
  std::unique_ptr<Tree> tree;
  if (Tree::open(std::make_unique<MemoryPageIo>(bytes), tree) != HeaderStatus::kOk) return 0;
  const int kl = tree->key_length();
  size_t budget = 200000;  // walks are bounded by the tree itself; this only keeps runs short
  for (Status s = tree->first(); s == Status::kOk && budget; s = tree->next()) --budget;
  for (Status s = tree->last(); s == Status::kOk && budget; s = tree->prev()) --budget;

  // Keys to look for and to change: slices of the input itself.
  for (size_t at = 0; at + 4 <= size && at < 64 * 4; at += 4) {
    std::string key(bytes, at, std::min<size_t>(size - at, size_t(kl)));
    uint32_t recno = uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8);
    (void)tree->seek(key);
    if (tree->next() == Status::kOk) (void)tree->prev();
    (void)tree->find(key, recno);
    if (data[at + 2] & 1) (void)tree->insert(key, recno);
    else (void)tree->remove(key, recno);
  }
  MemoryPageIo& after = static_cast<MemoryPageIo&>(tree->io());
  (void)check_index(after, {});
  return 0;
}
