// The .DBT memo file (dBASE III): a sequence of 512-byte blocks. Block 0 begins with the number
// of the next free block (32-bit little-endian), the rest of it is zeros. A text starts at a
// block boundary and ends with one 1Ah byte; the rest of its last block is zeros. Texts hold at
// most 65535 bytes and never a 1Ah byte.
//
// Reading stops at the first 1Ah, at the end of the file, or after 65535 bytes; a block number
// beyond the file gives the empty text. New texts go to max(next free block, blocks in the file),
// so a block 0 that lags behind the file never lets a text overwrite another one; a next free
// block beyond the 4 GB a DOS file can hold is damage and counts as 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/files/dos_file.h"

namespace rt {

class MemoFile {
 public:
  static constexpr uint32_t kBlockSize = 512;
  static constexpr size_t kMaxText = 65535;
  static constexpr uint32_t kMaxBlocks = 0x800000;  // blocks of the largest DOS file (4 GB)

  // Takes an open file. Returns the DOS error code of reading block 0 (a short or empty file is
  // not an error: it reads as one with no texts).
  int attach(DosFile file, bool writable);
  // Writes an empty memo file (block 0 only, next free block 1) into a newly created file.
  static int initialise(DosFile& file);
  bool is_open() const { return file_.is_open(); }

  // The text starting at `block` (0: the empty text).
  std::string read(uint32_t block);
  // The same into `text`, whose buffer is reused (a walk reads a text for every record), and
  // only its first `limit` bytes (a listing that shows the start of each text).
  void read(uint32_t block, std::string& text, size_t limit = kMaxText);
  // Asks the processor to fetch the first block of the text at `block` from the file's mapping
  // into its cache, ahead of read(); reads nothing from the file and changes nothing.
  void prefetch(uint32_t block);
  // Writes a text and returns its first block (0 for the empty text). A changed text that fits in
  // one block (its end byte counted) goes back into `old_block`; anything else goes to the end.
  // `disk_full` is set when the disk took fewer bytes than written.
  uint32_t write(const std::string& text, uint32_t old_block, bool& disk_full);

  // Batched appends for the record-copy operations: texts are gathered in memory and written
  // with one write per batch; call flush() before writing the records that point at them.
  uint32_t append_batched(const std::string& text, bool& disk_full);
  void flush(bool& disk_full);
  size_t pending_bytes() const { return pending_.size(); }

  // The file's size in bytes and its next free block, as this file knows them (a next free block
  // that block 0 gave past the end of the file reads as the end): what a take_back() needs to
  // undo appends made after this moment. Texts gathered but not yet written do not count.
  uint64_t size() { return file_.size(); }
  uint32_t next_free() const { return next_free_; }

  // Takes the file back to `size` bytes with `next_free` in block 0, dropping texts gathered
  // but not yet written: undoes appends that did not complete. False when the file refused.
  bool take_back(uint64_t size, uint32_t next_free);

  void close();

 private:
  uint32_t next_block();
  bool write_block0(bool& disk_full);

  DosFile file_;
  bool writable_ = false;
  uint32_t next_free_ = 1;  // next free block as this file knows it
  uint64_t file_blocks_ = 1;
  // Read cache: a window of the file, so reading texts in file order costs one read per window.
  std::vector<uint8_t> cache_;
  uint64_t cache_start_ = 0;
  // Batched texts, starting at block pending_block_.
  std::vector<uint8_t> pending_;
  uint32_t pending_block_ = 0;
};

}  // namespace rt
