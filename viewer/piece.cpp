#include "viewer/piece.h"

#include <algorithm>
#include <cstring>

namespace viewer {

void Piece::load(int64_t start) {
  start = std::clamp<int64_t>(start, 0, std::max<int64_t>(0, length_ - int64_t(kSize)));
  const size_t wanted = size_t(std::min<int64_t>(int64_t(kSize), length_ - start));
  size_t got = wanted == 0 ? 0 : file_.read_at(start, bytes_.data(), wanted);
  got = std::min(got, wanted);
  ++loads_;
  start_ = start;
  size_ = got;
  if (got < wanted) length_ = start + int64_t(got);
}

int Piece::byte_at(int64_t offset) {
  if (offset < 0 || offset >= length_) return -1;
  // Centred on the wanted byte, so that walking a little either way stays inside the piece.
  if (!holds(offset)) load(offset - int64_t(kSize / 2));
  if (!holds(offset)) return -1;
  return bytes_[size_t(offset - start_)];
}

int64_t Piece::find_cr(int64_t from) {
  int64_t at = std::max<int64_t>(from, 0);
  while (at < length_) {
    if (!holds(at)) {
      load(at);
      if (!holds(at)) return -1;
    }
    const uint8_t* begin = bytes_.data() + (at - start_);
    const size_t left = size_ - size_t(at - start_);
    if (const void* hit = std::memchr(begin, kCR, left))
      return start_ + (static_cast<const uint8_t*>(hit) - bytes_.data());
    at = start_ + int64_t(size_);
  }
  return -1;
}

int64_t Piece::find_cr_back(int64_t before) {
  int64_t end = std::min(before, length_);  // search [.., end)
  while (end > 0) {
    if (!holds(end - 1)) {
      load(end - int64_t(kSize));
      if (!holds(end - 1)) {
        // The data ended before `end` while reading: search what is left of it.
        if (end > length_) { end = length_; continue; }
        return -1;
      }
    }
    const size_t count = size_t(end - start_);
    if (const void* hit = memrchr(bytes_.data(), kCR, count))
      return start_ + (static_cast<const uint8_t*>(hit) - bytes_.data());
    end = start_;
  }
  return -1;
}

int64_t Piece::next_line(int64_t start) {
  const int64_t cr = find_cr(start);
  if (cr < 0) return -1;
  return byte_at(cr + 1) == kLF ? cr + 2 : cr + 1;
}

int64_t Piece::previous_line(int64_t start) {
  if (start <= 0) return 0;
  // Step over the line end of the line before: CR LF or a lone CR.
  int64_t line_end = start - 1;
  if (byte_at(line_end) == kLF && line_end > 0 && byte_at(line_end - 1) == kCR) --line_end;
  const int64_t cr = find_cr_back(line_end);
  if (cr < 0) return 0;
  return (cr + 1 < line_end && byte_at(cr + 1) == kLF) ? cr + 2 : cr + 1;
}

int64_t Piece::text_end() {
  const int64_t cr = find_cr_back(length_);
  if (cr < 0) return 0;
  return byte_at(cr + 1) == kLF ? cr + 2 : cr + 1;
}

}  // namespace viewer
