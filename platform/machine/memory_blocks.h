// DOS memory allocation over the memory control block chain (layout in memory_map.h): DOS
// functions 48h (allocate), 49h (free) and 4Ah (resize), the chain walk, and freeing every
// block a program owned when it ends. First fit, as DOS allocates by default; adjacent free
// blocks are joined as the chain is walked, as DOS does.
//
// Errors are DOS error codes: 7 (memory control blocks destroyed: a type byte other than
// 'M'/'Z', or a chain that runs past conventional memory), 8 (insufficient memory; the largest
// block that could be had is reported), 9 (invalid memory block address).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"

namespace pc {

struct MemoryBlock {
  uint16_t mcb = 0;    // segment of the control block; the data begins at mcb + 1
  char type = 'M';
  uint16_t owner = 0;  // segment prefix of the owner, 0 free
  uint16_t size = 0;   // paragraphs
  uint16_t data() const { return uint16_t(mcb + 1); }
};

class MemoryBlocks {
 public:
  explicit MemoryBlocks(Machine& m, uint16_t first_mcb) : m_(m), first_(first_mcb) {}

  // The chain from the first block; 7 when it is damaged.
  int walk(std::vector<MemoryBlock>& out) const;
  // The largest free block in paragraphs (0 when the chain is damaged).
  uint16_t largest_free() const;
  // 48h: a block of `paragraphs` for `owner`; `segment` gets its data segment. On error 8,
  // `largest` gets the largest free block.
  int allocate(uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest);
  // 49h: frees the block whose data begins at `segment`.
  int free(uint16_t segment);
  // 4Ah: grows or shrinks the block at `segment` in place; on error 8, `largest` gets the
  // most it could have.
  int resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest);
  // Frees every block `owner` holds (a program that ends).
  void free_owned_by(uint16_t owner);

 private:
  MemoryBlock read(uint16_t mcb) const;
  void write(const MemoryBlock& b);
  // Joins the free blocks that follow the free block at `mcb`.
  void join_free(uint16_t mcb);
  // The block whose data begins at `segment`, when it is in the chain.
  bool find(uint16_t segment, MemoryBlock& out) const;

  Machine& m_;
  uint16_t first_;
};

}  // namespace pc
