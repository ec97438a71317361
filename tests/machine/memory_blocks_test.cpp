// DOS memory as the small PC lays it out and hands it out: the chain at start, allocate,
// free, resize, the walk over a damaged chain, and PC_PROGRAM_KB making memory tight.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/machine/memory_map.h"
#include "platform/pc.h"
#include "tests/support/headless_program.h"
#include "tests/support/small_pc.h"

namespace {

using pc::MemoryBlock;
using test_support::HeadlessProgram;

std::vector<MemoryBlock> chain() {
  std::vector<MemoryBlock> blocks;
  EXPECT_EQ(pc::the().memory().walk(blocks), 0);
  return blocks;
}

TEST(MemoryBlocks, StartLayoutHasTheShellTheProgramAndFreeMemoryUpTo640K) {
  HeadlessProgram program({true, {"PC_PROGRAM_KB=100"}});
  pc::Machine& m = pc::the().machine();
  const std::vector<MemoryBlock> blocks = chain();
  ASSERT_EQ(blocks.size(), 6u);
  EXPECT_EQ(blocks[0].owner, pc::layout::kSystemOwner);
  EXPECT_EQ(blocks[1].owner, pc::layout::kShellPsp);  // the primary command processor
  EXPECT_EQ(blocks[2].owner, pc::layout::kShellPsp);  // its environment
  EXPECT_EQ(blocks[3].owner, pc::layout::kProgramPsp);
  EXPECT_EQ(blocks[4].data(), pc::layout::kProgramPsp);
  EXPECT_EQ(blocks[4].size, 100 * 64);
  EXPECT_EQ(blocks[5].owner, 0);
  EXPECT_EQ(blocks[5].type, 'Z');
  EXPECT_EQ(blocks[5].data() + blocks[5].size, pc::layout::kMemoryTop);
  // The primary command processor is its own parent; the program's parent is it.
  EXPECT_EQ(m.peek16(pc::layout::kShellPsp, 0x16), pc::layout::kShellPsp);
  EXPECT_EQ(m.peek16(pc::layout::kProgramPsp, 0x16), pc::layout::kShellPsp);
  EXPECT_EQ(m.peek16(pc::layout::kProgramPsp, 0x2C), blocks[3].data());
  EXPECT_EQ(pc::the().memory().largest_free(), blocks[5].size);
}

TEST(MemoryBlocks, AllocateFreeResizeAndJoin) {
  HeadlessProgram program;
  pc::MemoryBlocks& mem = pc::the().memory();
  const uint16_t all = mem.largest_free();
  uint16_t a = 0, b = 0, c = 0, largest = 0;
  ASSERT_EQ(mem.allocate(0x100, 0x1234, a, largest), 0);
  ASSERT_EQ(mem.allocate(0x200, 0x1234, b, largest), 0);
  ASSERT_EQ(mem.allocate(0x100, 0x1234, c, largest), 0);
  EXPECT_EQ(b, a + 0x101);
  EXPECT_EQ(mem.largest_free(), all - 0x403);
  // Too much: error 8 with the largest block.
  uint16_t none = 0;
  EXPECT_EQ(mem.allocate(0xFFFF, 0x1234, none, largest), 8);
  EXPECT_EQ(largest, all - 0x403);
  // A freed block in the middle is taken first (first fit), split for a smaller need.
  ASSERT_EQ(mem.free(b), 0);
  uint16_t d = 0;
  ASSERT_EQ(mem.allocate(0x80, 0x4321, d, largest), 0);
  EXPECT_EQ(d, b);
  // Resizing: shrink in place, grow into the free space behind, refuse beyond it.
  EXPECT_EQ(mem.resize(d, 0x40, largest), 0);
  EXPECT_EQ(mem.resize(d, 0x1FF, largest), 0);
  EXPECT_EQ(mem.resize(d, 0x300, largest), 8);
  EXPECT_EQ(largest, 0x200);
  // Bad addresses.
  EXPECT_EQ(mem.free(uint16_t(a + 1)), 9);
  EXPECT_EQ(mem.resize(uint16_t(a + 1), 1, largest), 9);
  // Freeing everything of an owner gives all memory back as one block again.
  mem.free_owned_by(0x1234);
  mem.free_owned_by(0x4321);
  ASSERT_EQ(mem.allocate(all, 0x1111, a, largest), 0);
}

TEST(MemoryBlocks, DamagedChainGivesError7) {
  HeadlessProgram program;
  pc::Machine& m = pc::the().machine();
  m.poke8(pc::layout::kProgramMcb, 0, 'X');
  std::vector<MemoryBlock> blocks;
  EXPECT_EQ(pc::the().memory().walk(blocks), 7);
  uint16_t seg = 0, largest = 0;
  EXPECT_EQ(pc::the().memory().allocate(1, 0x1234, seg, largest), 7);
  EXPECT_EQ(pc::the().memory().largest_free(), 0);
}

TEST(MemoryBlocks, ProgramBlockHoldsItsLoadImageAndBadSettingsAreNamed) {
  // The load image: the bytes of the program file from the segment prefix + 10h on.
  {
    test_support::SmallPc small_pc("memtest_");
    std::ofstream(small_pc.folder() / "PROG", std::ios::binary) << "MZ load image bytes";
    small_pc.boot({.program = "PROG", .program_name = "catalogue"});
    const uint8_t* image = pc::the().machine().ptr(uint16_t(pc::layout::kProgramPsp + 0x10), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image), 19), "MZ load image bytes");
    // Its block is named as the program that booted named itself, as DOS names it: 8 characters, upper case.
    const uint8_t* owner = pc::the().machine().ptr(pc::layout::kProgramMcb, 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(owner), 8), "CATALOGU");
  }
  for (const char* bad : {"PC_PROGRAM_KB=lots", "PC_PROGRAM_KB=700", "PC_XMS_KB=-1", "PC_EMS_VERSION=4", "PC_MOUSE=yes"}) {
    pc::BootOptions o;
    o.host_env = {bad};
    o.use_process_env = false;
    try {
      pc::boot(std::make_unique<pc::HeadlessConsole>(), o);
      ADD_FAILURE() << bad << " accepted";
    } catch (const pc::BadSetting& e) {
      const std::string name(bad, std::string(bad).find('='));
      EXPECT_EQ(std::string(e.what()).find(name), 0u) << e.what();
    }
  }
  pc::boot(std::make_unique<pc::HeadlessConsole>(), pc::BootOptions{});
}

}  // namespace
