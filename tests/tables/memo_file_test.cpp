// The memo file on its own: where new texts go when block 0 is damaged.
#include <cstdint>
#include <string>

#include "runtime/tables/dbt_memo.h"
#include "tests/tables/tables_fixture.h"

namespace tables_test {
namespace {

using rt::MemoFile;

class MemoFileTest : public TablesTest {};

// Block 0 names a next free block no DOS file reaches (the largest ones wrap the 32-bit block
// numbers round to block 0): new texts go after the file's own blocks, the old text stays,
// and block 0 afterwards names the block after the new texts.
TEST_F(MemoFileTest, NextFreeBlockBeyondAnyDosFileIsIgnored) {
  for (uint32_t next_free : {0xFFFFFFFFu, 0xFFFFFFFEu, MemoFile::kMaxBlocks + 1}) {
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

}  // namespace
}  // namespace tables_test
