// The memo file on its own: where new texts go when block 0 is damaged.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/tables/dbt_memo.h"
#include "tests/tables/tables_fixture.h"

namespace tables_test {
namespace {

using rt::MemoFile;

class MemoFileTest : public TablesTest {};

// Block 0 names a next free block past the end of the file (far past it, as damage leaves it;
// beyond any DOS file, where the largest numbers wrap the 32-bit block numbers round to block
// 0): new texts go after the file's own blocks with no hole before them, the old text stays,
// and block 0 afterwards names the block after the new texts.
TEST_F(MemoFileTest, NextFreeBlockPastTheEndOfTheFileIsTakenAsItsEnd) {
  for (uint32_t next_free : {3u, 100000u, 0xFFFFFFFFu, 0xFFFFFFFEu, MemoFile::kMaxBlocks + 1}) {
    write_host("M.DBT", le32(next_free) + std::string(508, '\0') + "old text\x1a" + std::string(503, '\0'));
    rt::DosFile file;
    ASSERT_EQ(file.open("M.DBT", pc::OpenMode::kReadWrite), 0);
    MemoFile memo;
    memo.attach(std::move(file), true);
    bool full = false;
    const uint32_t first = memo.write("short", 0, full);
    const uint32_t second = memo.write(std::string(700, 'L'), 0, full);
    const uint32_t batched = memo.append_batched("batched", full);
    memo.flush(full);
    EXPECT_FALSE(full);
    EXPECT_EQ(first, 2u) << next_free;
    EXPECT_EQ(second, 3u) << next_free;
    EXPECT_EQ(batched, 5u) << next_free;
    EXPECT_EQ(memo.read(1), "old text");
    EXPECT_EQ(memo.read(first), "short");
    EXPECT_EQ(memo.read(second), std::string(700, 'L'));
    EXPECT_EQ(memo.read(batched), "batched");
    memo.close();
    EXPECT_EQ(host_bytes("M.DBT").substr(0, 4), le32(6)) << next_free;
    EXPECT_EQ(host_bytes("M.DBT").size(), 6u * 512) << next_free;
  }
}

// Reading only the start of a text gives what a whole read cut there gives: texts shorter and
// longer than the limit, texts beyond the first piece a jump takes from the mapping (1 KB),
// read by jumps and in file order.
TEST_F(MemoFileTest, ReadingTheStartOfATextCutsTheWholeText) {
  const std::string texts[] = {"", "x", "a short text", std::string(1023, 'a') + "b", std::string(1500, 'c') + "d",
                               std::string(5000, 'e') + "f"};
  rt::DosFile file;
  ASSERT_EQ(file.create("M.DBT"), 0);
  ASSERT_EQ(MemoFile::initialise(file), 0);
  file.close();
  ASSERT_EQ(file.open("M.DBT", pc::OpenMode::kReadWrite), 0);
  MemoFile memo;
  memo.attach(std::move(file), true);
  bool full = false;
  std::vector<uint32_t> blocks;
  for (const std::string& t : texts) blocks.push_back(memo.write(t, 0, full));
  ASSERT_FALSE(full);
  for (size_t limit : {size_t(0), size_t(1), size_t(65), size_t(1024), size_t(1025), size_t(1600), size_t(70000)}) {
    for (bool backwards : {false, true}) {
      for (size_t k = 0; k < blocks.size(); ++k) {
        const size_t i = backwards ? blocks.size() - 1 - k : k;
        std::string start = "left over";
        memo.read(blocks[i], start, limit);
        EXPECT_EQ(start, texts[i].substr(0, limit)) << "text " << i << ", limit " << limit;
      }
    }
  }
}

}  // namespace
}  // namespace tables_test
