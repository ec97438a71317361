// The one piece of a text file the viewer keeps in memory: up to 4096 bytes read at some
// offset. Every look at the file goes through it; a look outside it reads a new piece, so the
// memory used stays the same whatever the size of the file.
//
// Lines: a line ends at a CR byte; an LF right after the CR belongs to the line end. No other
// byte is special. A run of bytes at the end of the file without a CR is no complete line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "viewer/text_file.h"

namespace viewer {

constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

class Piece {
 public:
  static constexpr size_t kSize = 4096;

  explicit Piece(TextFile& file) : file_(file), length_(file.length() > 0 ? file.length() : 0) {}

  // Bytes of the file the viewer can count on: the length at opening, cut back when a read
  // comes back short (the file shrank or a read failed: that is where the data ends).
  int64_t length() const { return length_; }

  // The byte at `offset`, or -1 beyond the data.
  int byte_at(int64_t offset);

  // Offset of the first CR at or after `from`, or -1 when none comes before the end of the data.
  int64_t find_cr(int64_t from);
  // Offset of the last CR before `before`, or -1 when none comes after the beginning.
  int64_t find_cr_back(int64_t before);

  // Where the line after the one beginning at `start` begins, or -1 when the line at `start`
  // is not complete (no CR before the end of the data).
  int64_t next_line(int64_t start);
  // Where the line before the one beginning at `start` (> 0) begins.
  int64_t previous_line(int64_t start);
  // Where the text ends: just after the last complete line of the file (0 when it has none).
  int64_t text_end();

  // For the tests and benchmarks: how many pieces have been read.
  uint64_t loads() const { return loads_; }

 private:
  bool holds(int64_t offset) const { return offset >= start_ && offset < start_ + int64_t(size_); }
  // Reads the piece starting at `start`, moved back so that it is as full as the file allows.
  void load(int64_t start);

  TextFile& file_;
  int64_t length_;
  int64_t start_ = 0;
  size_t size_ = 0;
  uint64_t loads_ = 0;
  std::array<uint8_t, kSize> bytes_{};
};

}  // namespace viewer
