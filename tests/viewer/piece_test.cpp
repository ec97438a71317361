// Line walking over the one 4096-byte piece: the same line starts forward and backward,
// wherever the piece boundaries fall and however long the lines are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "viewer/piece.h"

namespace {

// Bytes held in memory; notes the largest read asked for.
class MemoryFile : public viewer::TextFile {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
  int64_t length() const override { return int64_t(bytes_.size()); }
  size_t read_at(int64_t offset, uint8_t* buffer, size_t count) override {
    largest_read = std::max(largest_read, count);
    if (offset < 0 || size_t(offset) >= bytes_.size()) return 0;
    const size_t n = std::min(count, bytes_.size() - size_t(offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }
  size_t largest_read = 0;

 private:
  std::string bytes_;
};

// Line starts of the complete lines, read the plain way over the whole text: a line ends at a
// CR, an LF right after it belongs to the line end.
std::vector<int64_t> line_starts(const std::string& text) {
  std::vector<int64_t> starts;
  size_t at = 0;
  for (;;) {
    const size_t cr = text.find('\r', at);
    if (cr == std::string::npos) break;
    starts.push_back(int64_t(at));
    at = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
  }
  starts.push_back(int64_t(at));  // where the text ends
  return starts;
}

std::string mixed_text(unsigned seed, size_t lines) {
  std::mt19937 rng(seed);
  const std::vector<size_t> lengths = {0, 1, 2, 79, 80, 255, 2047, 2048, 4093, 4094, 4095, 4096, 4097, 9000};
  const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\r", "\r\r\n", "\n\r\n"};
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    const size_t len = rng() % 4 == 0 ? lengths[rng() % lengths.size()] : rng() % 100;
    for (size_t j = 0; j < len; ++j) text += char('a' + (i + j) % 26);
    text += ends[rng() % ends.size()];
  }
  return text;
}

TEST(PieceTest, WalksTheSameLinesForwardAndBackward) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::vector<Case> cases = {
      {"short CR LF lines", "a\r\nbb\r\n\r\nccc\r\n"},
      {"trailing incomplete line", "a\r\nbb\r\ntail without end"},
      {"lone CRs and an LF line", "a\rb\r\n\nc\r\r\n"},
      {"CR LF split over a piece boundary", std::string(4095, 'x') + "\r\n" + std::string(10, 'y') + "\r\n"},
      {"no line end at all", std::string(10000, 'z')},
  };
  for (unsigned seed = 1; seed <= 6; ++seed) cases.push_back({"mixed lengths", mixed_text(seed, 120)});

  for (const auto& c : cases) {
    const auto want = line_starts(c.text);
    MemoryFile file(c.text);
    viewer::Piece piece(file);

    std::vector<int64_t> forward = {0};
    for (int64_t at = 0; (at = piece.next_line(at)) >= 0;) forward.push_back(at);
    EXPECT_EQ(forward, want) << c.what;

    const int64_t end = piece.text_end();
    EXPECT_EQ(end, want.back()) << c.what;
    std::vector<int64_t> backward = {end};
    for (int64_t at = end; at > 0;) backward.push_back(at = piece.previous_line(at));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, want) << c.what;

    EXPECT_LE(file.largest_read, viewer::Piece::kSize) << c.what;
  }
}

TEST(PieceTest, ByteAtFollowsTheFileAcrossPieces) {
  const std::string text = mixed_text(9, 300);
  MemoryFile file(text);
  viewer::Piece piece(file);
  std::mt19937 rng(3);
  for (int i = 0; i < 2000; ++i) {
    const int64_t at = int64_t(rng() % (text.size() + 10)) - 5;
    const int want = at < 0 || at >= int64_t(text.size()) ? -1 : uint8_t(text[size_t(at)]);
    ASSERT_EQ(piece.byte_at(at), want) << at;
  }
}

// A file that comes back shorter than it was when opened: the data ends where reads end.
TEST(PieceTest, ShortReadsEndTheData) {
  class Shrunk : public MemoryFile {
   public:
    using MemoryFile::MemoryFile;
    int64_t length() const override { return 1 << 20; }  // claimed at opening
  };
  const std::string text = "one\r\ntwo\r\nthree";
  Shrunk file(text);
  viewer::Piece piece(file);
  EXPECT_EQ(piece.text_end(), 10);
  EXPECT_EQ(piece.length(), int64_t(text.size()));
  EXPECT_EQ(piece.next_line(10), -1);
  EXPECT_EQ(piece.byte_at(5000), -1);
  EXPECT_EQ(piece.previous_line(10), 5);
}

}  // namespace
