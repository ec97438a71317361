// Fuzz target: any bytes as a .DBT memo file. Every text read must be what the file holds (from
// its block to the first 1Ah, the end of the file or 65535 bytes); texts written in place, at the
// end and in a batch must read back as written, from the open file and after reopening it; and
// writing must never change a text of the file that ended with its 1Ah.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "runtime/tables/dbt_memo.h"
#include "runtime/files/dos_file.h"
#include "tests/support/small_pc.h"

namespace {

using rt::MemoFile;

std::filesystem::path g_root;

void boot_once() {
  if (!g_root.empty()) return;
  static test_support::SmallPc small_pc("fuzz_dbt_");  // removed at exit
  small_pc.boot();
  g_root = small_pc.folder();
}

// A broken expectation names itself before the fuzzer records the input.
#define check(ok)                                                            \
  do {                                                                       \
    if (!(ok)) {                                                             \
      std::fprintf(stderr, "dbt_memo.cpp:%d: %s failed\n", __LINE__, #ok); \
      std::abort();                                                          \
    }                                                                        \
  } while (0)

// The text at `block` as the bytes say it is.
std::string text_in(const std::string& bytes, uint64_t block) {
  const uint64_t blocks = (bytes.size() + MemoFile::kBlockSize - 1) / MemoFile::kBlockSize;
  if (block == 0 || block >= blocks) return {};
  const size_t from = size_t(block * MemoFile::kBlockSize);
  const size_t n = std::min(bytes.size() - from, MemoFile::kMaxText);
  return bytes.substr(from, std::min(n, bytes.find('\x1A', from) - from));
}

// A text as it reads back after writing it: cut at its first 1Ah and at 65535 bytes.
std::string as_stored(const std::string& text) {
  std::string s = text.substr(0, std::min(text.size(), MemoFile::kMaxText));
  return s.substr(0, s.find('\x1A'));
}

bool open_memo(MemoFile& memo) {
  rt::DosFile file;
  if (file.open("F.DBT", pc::OpenMode::kReadWrite) != 0) return false;
  memo.attach(std::move(file), true);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boot_once();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(g_root / "F.DBT", std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(size));

  MemoFile memo;
  check(open_memo(memo));
  const uint64_t blocks = (size + MemoFile::kBlockSize - 1) / MemoFile::kBlockSize;
  // Reading: every block of the file and one past it, forward and then backward (the read
  // window moves both ways).
  const uint32_t last = uint32_t(std::min<uint64_t>(blocks + 1, 300));
  std::vector<uint32_t> ended;  // texts ended by their 1Ah: writing must leave them alone
  for (uint32_t b = 0; b <= last; ++b) {
    const std::string t = memo.read(b);
    check(t == text_in(bytes, b));
    const size_t at = size_t(b) * MemoFile::kBlockSize;
    if (b >= 2 && b < blocks && t.size() < MemoFile::kMaxText && at + t.size() < size) ended.push_back(b);
  }
  for (uint32_t b = last + 1; b-- > 0;) check(memo.read(b) == text_in(bytes, b));

  // Writing: texts made of the input, one that fits in a block (back into block 1 when the file
  // has one), one over several blocks, and a batch.
  const std::string short_text = "fuzz " + bytes.substr(0, std::min<size_t>(size, 40));
  std::string long_text = bytes.substr(size / 2);
  long_text.resize(std::max<size_t>(long_text.size(), 700), 'L');
  struct Written {
    uint32_t block;
    std::string text;
  };
  std::vector<Written> written;
  bool full = false;
  written.push_back({memo.write(short_text, blocks > 1 ? 1 : 0, full), short_text});
  written.push_back({memo.write(long_text, 0, full), long_text});
  for (int i = 0; i < 3; ++i) {
    const std::string t = i == 1 ? long_text : short_text + char('0' + i);
    written.push_back({memo.append_batched(t, full), t});
  }
  memo.flush(full);
  if (full) return 0;  // a file too far out for the disk: nothing to compare
  auto compare = [&](MemoFile& m) {
    for (const Written& w : written)
      if (w.block != 0) check(m.read(w.block) == as_stored(w.text));
      else check(as_stored(w.text).empty());
    for (uint32_t b : ended)
      if (b != 1) check(m.read(b) == text_in(bytes, b));
  };
  compare(memo);
  memo.close();

  MemoFile again;
  check(open_memo(again));
  compare(again);
  again.close();
  return 0;
}
