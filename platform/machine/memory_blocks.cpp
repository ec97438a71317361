/*
 * Reads and rewrites memory control blocks in the Machine's memory, starting from the MCB given at
 * construction. Every public operation walks the chain first, so a damaged chain gives error 7
 * before anything is changed. The walk gives a snapshot, and changes go back through write.
 * Freeing only clears the owner; free neighbours are merged later, when allocate or resize call
 * join_free.
 */
#include "platform/machine/memory_blocks.h"

#include "platform/machine/memory_map.h"

namespace pc {

namespace {
constexpr int kDestroyed = 7;
constexpr int kInsufficient = 8;
constexpr int kInvalidBlock = 9;
constexpr size_t kMaxBlocks = 4096;  // a chain longer than conventional memory can hold loops
}  // namespace

MemoryBlock MemoryBlocks::read(uint16_t mcb) const {
  MemoryBlock b;
  b.mcb = mcb;
  b.type = char(m_.peek8(mcb, 0));
  b.owner = m_.peek16(mcb, 1);
  b.size = m_.peek16(mcb, 3);
  return b;
}

void MemoryBlocks::write(const MemoryBlock& b) {
  m_.poke8(b.mcb, 0, uint8_t(b.type));
  m_.poke16(b.mcb, 1, b.owner);
  m_.poke16(b.mcb, 3, b.size);
}

// Each block must start below A000h, carry 'M' or 'Z', and end at or below A000h; the next MCB is
// at mcb + 1 + size. On error, out keeps the blocks read before the bad one.
int MemoryBlocks::walk(std::vector<MemoryBlock>& out) const {
  out.clear();
  uint32_t mcb = first_;
  for (size_t n = 0; n < kMaxBlocks; ++n) {
    if (mcb >= layout::kMemoryTop) return kDestroyed;
    const MemoryBlock b = read(uint16_t(mcb));
    if (b.type != 'M' && b.type != 'Z') return kDestroyed;
    if (uint32_t(b.mcb) + 1 + b.size > layout::kMemoryTop) return kDestroyed;
    out.push_back(b);
    if (b.type == 'Z') return 0;
    mcb = uint32_t(b.mcb) + 1 + b.size;
  }
  return kDestroyed;
}

uint16_t MemoryBlocks::largest_free() const {
  std::vector<MemoryBlock> chain;
  if (walk(chain) != 0) return 0;
  uint16_t largest = 0;
  uint32_t run = 0;
  for (size_t i = 0; i < chain.size(); ++i) {
    // Free blocks side by side count as one, since allocation joins them.
    run = chain[i].owner == 0 ? (run ? run + 1 : 0) + chain[i].size : 0;
    if (run > largest) largest = uint16_t(std::min<uint32_t>(run, 0xFFFF));
  }
  return largest;
}

void MemoryBlocks::join_free(uint16_t mcb) {
  MemoryBlock b = read(mcb);
  // Taking over a 'Z' neighbour makes this block the last one, which ends the loop. This block's
  // own owner is not checked, so callers clear it first.
  while (b.type == 'M') {
    const MemoryBlock next = read(uint16_t(b.mcb + 1 + b.size));
    if (next.owner != 0 || (next.type != 'M' && next.type != 'Z')) break;
    b.size = uint16_t(b.size + 1 + next.size);
    b.type = next.type;
    write(b);
  }
}

int MemoryBlocks::allocate(uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest) {
  std::vector<MemoryBlock> chain;
  if (int e = walk(chain)) return e;
  for (const MemoryBlock& found : chain) {
    if (found.owner != 0) continue;
    join_free(found.mcb);
    MemoryBlock b = read(found.mcb);
    if (b.owner != 0 || b.size < paragraphs) continue;
    if (b.size > paragraphs) {
      // Split: the rest stays free behind the new block.
      MemoryBlock rest{uint16_t(b.mcb + 1 + paragraphs), b.type, 0, uint16_t(b.size - paragraphs - 1)};
      write(rest);
      b.type = 'M';
      b.size = paragraphs;
    }
    b.owner = owner;
    write(b);
    segment = b.data();
    return 0;
  }
  largest = largest_free();
  return kInsufficient;
}

bool MemoryBlocks::find(uint16_t segment, MemoryBlock& out) const {
  std::vector<MemoryBlock> chain;
  if (walk(chain) != 0) return false;
  for (const MemoryBlock& b : chain)
    if (b.data() == segment) {
      out = b;
      return true;
    }
  return false;
}

int MemoryBlocks::free(uint16_t segment) {
  std::vector<MemoryBlock> chain;
  // The walk tells a damaged chain (7) apart from an unknown segment (9). Freeing a block that is
  // already free returns 0.
  if (int e = walk(chain)) return e;
  MemoryBlock b;
  if (!find(segment, b)) return kInvalidBlock;
  b.owner = 0;
  write(b);
  return 0;
}

int MemoryBlocks::resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
  std::vector<MemoryBlock> chain;
  if (int e = walk(chain)) return e;
  MemoryBlock b;
  if (!find(segment, b)) return kInvalidBlock;
  const uint16_t found_size = b.size;
  const uint16_t wanted = paragraphs;
  if (paragraphs > b.size && b.type == 'M') {
    // Growing takes the free blocks that follow.
    const uint16_t owner = b.owner;
    b.owner = 0;
    write(b);
    join_free(b.mcb);
    b = read(b.mcb);
    b.owner = owner;
    write(b);
  }
  // Example: 100 paragraphs followed by a free 50 join into 151. Asked for 200, largest gets 151
  // and the split below cuts the block back to 100 with a free 50 behind it, returning 8. Asked
  // for 120, the rest becomes a free 30 at mcb + 121.
  if (paragraphs > b.size) {
    largest = b.size;
    paragraphs = found_size;  // the block stays as it was
  }
  if (paragraphs < b.size) {
    MemoryBlock rest{uint16_t(b.mcb + 1 + paragraphs), b.type, 0, uint16_t(b.size - paragraphs - 1)};
    write(rest);
    join_free(rest.mcb);
    b.type = 'M';
    b.size = paragraphs;
    write(b);
  }
  return wanted == paragraphs ? 0 : kInsufficient;
}

void MemoryBlocks::free_owned_by(uint16_t owner) {
  std::vector<MemoryBlock> chain;
  if (walk(chain) != 0 || owner == 0) return;
  for (MemoryBlock b : chain)
    if (b.owner == owner) {
      b.owner = 0;
      write(b);
    }
}

}  // namespace pc
