// Interrupt dispatch through the vector table, and each driver's functions with their
// documented results, failures included.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/machine/memory_map.h"
#include "platform/pc.h"
#include "tests/support/headless_program.h"

namespace {

using pc::Regs;
using test_support::HeadlessProgram;

// Takes the registers by value, lets the handler reached through the vector table change them, and
// returns the result.
Regs call_int(int n, Regs r) {
  pc::the().interrupts().interrupt(n, r);
  return r;
}

// Copies the text without a terminating NUL.
void put_text(uint16_t seg, uint16_t off, const char* text) {
  std::memcpy(pc::the().machine().ptr(seg, off), text, std::strlen(text));
}

TEST(Interrupts, AChangedVectorChangesWhatRunsAndAHookCanPassCallsOn) {
  HeadlessProgram program;
  pc::Machine& m = pc::the().machine();
  pc::Interrupts& ints = pc::the().interrupts();
  // INT 10h 0Fh through the BIOS: mode 3, 80 columns.
  Regs r = call_int(0x10, Regs{.ax = 0x0F00});
  EXPECT_EQ(r.al(), 3);
  EXPECT_EQ(r.ah(), 80);
  // A hook placed by a program at its own address takes function 0Fh and passes the rest on.
  const uint32_t previous = m.vector(0x10);
  const uint32_t hook = pc::far_ptr(0x5000, 0x0100);
  int seen = 0;
  // Registers a handler at a far address, so a vector that points there runs it.
  ints.place(hook, [&](Regs& x) {
    ++seen;
    if (x.ah() == 0x0F) x.ax = 0x2807;
    else pc::the().interrupts().call(previous, x);
  });
  // From here on, INT 10h reaches the hook first.
  m.set_vector(0x10, 0x5000, 0x0100);
  EXPECT_EQ(call_int(0x10, Regs{.ax = 0x0F00}).ax, 0x2807);
  // Set cursor: the hook passes this call on, and the cursor ends at DH row 10, DL column 5, which
  // shows the previous handler ran.
  call_int(0x10, Regs{.ax = 0x0200, .dx = 0x0A05});
  EXPECT_EQ(pc::the().video().cursor_row(), 10);
  EXPECT_EQ(pc::the().video().cursor_col(), 5);
  EXPECT_EQ(seen, 2);
  // DOS 35h/25h read and set vectors; a vector naming no handler returns at once.
  Regs get = call_int(0x21, Regs{.ax = 0x3510});
  // Function 35h returns the current vector in ES:BX, so it must report the hook placed above.
  EXPECT_EQ(pc::far_ptr(get.es, get.bx), hook);
  // Function 25h sets the vector from DS:DX to an address with no handler placed. The next INT 10h
  // then returns with AX unchanged, and the hook's count stays at 2.
  call_int(0x21, Regs{.ax = 0x2510, .dx = 0x0200, .ds = 0x6000});
  EXPECT_EQ(call_int(0x10, Regs{.ax = 0x0F00}).ax, 0x0F00);
  EXPECT_EQ(seen, 2);
  // The 8259 mask and the keyboard ports.
  ints.out(0x21, 0xFF);
  EXPECT_EQ(ints.in(0x21), 0xFF);
  // Raising and then dropping bit 7 of port 61h acknowledges the keyboard; that pulse is counted
  // once.
  ints.out(0x61, uint8_t(ints.in(0x61) | 0x80));
  ints.out(0x61, uint8_t(ints.in(0x61) & 0x7F));
  EXPECT_EQ(ints.keyboard_acknowledged(), 1);
}

TEST(Interrupts, BiosAndDosAnswerWhatTheRunnerAsks) {
  HeadlessProgram program;
  EXPECT_EQ(call_int(0x10, Regs{.ax = 0x1130, .bx = 0x0300, .dx = 0x0018}).dl(), 24);
  // AL coming back as 1Ah marks the display-combination function as supported.
  const Regs dcc = call_int(0x10, Regs{.ax = 0x1A00, .bx = 0x3456});
  EXPECT_EQ(dcc.al(), 0x1A);
  EXPECT_EQ(dcc.bl(), 0x08);
  EXPECT_EQ(call_int(0x10, Regs{.ax = 0x1007, .bx = 0x0010}).bh() & 0x08, 0x08);  // blinking
  // Function 1003h with BL 0 turns blinking off, which clears bit 3 of attribute register 10h.
  call_int(0x10, Regs{.ax = 0x1003, .bx = 0x0000});
  EXPECT_EQ(call_int(0x10, Regs{.ax = 0x1007, .bx = 0x0010}).bh() & 0x08, 0);
  call_int(0x10, Regs{.ax = 0x0100, .cx = 0x0607});
  EXPECT_EQ(call_int(0x10, Regs{.ax = 0x0300}).cx, 0x0607);
  // Setting mode 1 must change the column count reported by function 0Fh.
  call_int(0x10, Regs{.ax = 0x0001});  // 40 columns
  EXPECT_EQ(call_int(0x10, Regs{.ax = 0x0F00}).ah(), 40);

  const Regs psp = call_int(0x21, Regs{.ax = 0x5100});
  EXPECT_EQ(psp.bx, pc::layout::kProgramPsp);
  // Function 34h points ES:BX at the in-DOS flag, which is zero while no DOS call is under way.
  const Regs busy = call_int(0x21, Regs{.ax = 0x3400});
  EXPECT_EQ(pc::the().machine().peek8(busy.es, busy.bx), 0);
  EXPECT_EQ(call_int(0x21, Regs{.ax = 0x3000}).al(), 5);
  // The default transfer area is offset 80h of the program's PSP.
  const Regs dta = call_int(0x21, Regs{.ax = 0x2F00});
  EXPECT_EQ(dta.es, pc::layout::kProgramPsp);
  EXPECT_EQ(dta.bx, 0x80);
  // DL 0 asks about the default drive; DL 19h is drive Y:, which does not exist, so AX is FFFFh.
  const Regs space = call_int(0x21, Regs{.ax = 0x3600});
  EXPECT_NE(space.ax, 0xFFFF);
  EXPECT_EQ(call_int(0x21, Regs{.ax = 0x3600, .dx = 0x0019}).ax, 0xFFFF);  // no drive Y:
  // Allocation through DOS: carry and error 8 with the largest block in BX.
  Regs big = call_int(0x21, Regs{.ax = 0x4800, .bx = 0xFFFF});
  // An impossible request fails with carry set and error 8 in AX, and BX reports the largest block
  // that would fit.
  EXPECT_TRUE(big.carry);
  EXPECT_EQ(big.ax, 8);
  EXPECT_EQ(big.bx, pc::the().memory().largest_free());
  Regs ok = call_int(0x21, Regs{.ax = 0x4800, .bx = 0x10});
  EXPECT_FALSE(ok.carry);
  EXPECT_FALSE(call_int(0x21, Regs{.ax = 0x4900, .es = ok.ax}).carry);
  // Freeing a segment that does not start a block fails with error 9.
  EXPECT_EQ(call_int(0x21, Regs{.ax = 0x4900, .es = uint16_t(ok.ax + 1)}).ax, 9);
}

TEST(Drivers, AbsentDriversAreNotFound) {
  HeadlessProgram program;
  pc::Machine& m = pc::the().machine();
  // AL 80h from INT 2Fh 4300h would mean an extended memory driver is present.
  EXPECT_NE(call_int(0x2F, Regs{.ax = 0x4300}).al(), 0x80);
  const uint32_t ems = m.vector(0x67);
  // A present expanded memory driver has its device name at offset 0Ah of the segment its INT 67h
  // vector points into.
  EXPECT_NE(std::memcmp(m.ptr(pc::far_seg(ems), 0x0A), "EMMXXXX0", 8), 0);
  EXPECT_EQ(m.peek8(0, 0xCC), 0);  // INT 33h offset low byte: no mouse
  put_text(0x9000, 0, "Muxnote");
  // A non-zero AX means no multiplex listener claimed the name at DS:DX.
  EXPECT_NE(call_int(0x2F, Regs{.ax = 0xCB01, .bx = 0xFFFF, .dx = 0, .ds = 0x9000}).ax, 0);
}

TEST(Drivers, ExtendedMemoryFunctions) {
  HeadlessProgram program({true, {"PC_XMS_KB=64"}});
  pc::Machine& m = pc::the().machine();
  ASSERT_EQ(call_int(0x2F, Regs{.ax = 0x4300}).al(), 0x80);
  // Function 4310h returns the driver's entry point in ES:BX; the later calls go there directly,
  // not through an interrupt.
  const Regs entry_regs = call_int(0x2F, Regs{.ax = 0x4310});
  const uint32_t entry = pc::far_ptr(entry_regs.es, entry_regs.bx);
  // call must report that a handler exists at the entry address.
  auto xms = [&](Regs r) {
    EXPECT_TRUE(pc::the().interrupts().call(entry, r));
    return r;
  };
  EXPECT_GE(xms(Regs{.ax = 0x0000}).ax, 0x0200);
  // DX is the total free memory in KB, which is 64 here from the configured size.
  EXPECT_EQ(xms(Regs{.ax = 0x0800}).dx, 64);
  // Asking for more than exists fails with AX 0 and error A0h in BL.
  const Regs too_much = xms(Regs{.ax = 0x0900, .dx = 65});
  EXPECT_EQ(too_much.ax, 0);
  EXPECT_EQ(too_much.bl(), 0xA0);
  const Regs got = xms(Regs{.ax = 0x0900, .dx = 16});
  ASSERT_EQ(got.ax, 1);
  const uint16_t handle = got.dx;
  EXPECT_EQ(xms(Regs{.ax = 0x0800}).dx, 48);

  // Move 32 bytes from conventional memory into the block and back elsewhere.
  put_text(0x9000, 0x0000, "thirty-two bytes of real data!!!");
  // Builds the move block at 8000:0000: a 32-bit length, then source handle and offset, then
  // destination handle and offset. With handle 0 the offset is a real-mode address with the
  // segment in the high word, so 0x90000000 is 9000:0000.
  auto move = [&](uint32_t length, uint16_t sh, uint32_t so, uint16_t dh, uint32_t dof) {
    const uint16_t s = 0x8000;
    m.poke16(s, 0, uint16_t(length));
    m.poke16(s, 2, uint16_t(length >> 16));
    m.poke16(s, 4, sh);
    m.poke16(s, 6, uint16_t(so));
    m.poke16(s, 8, uint16_t(so >> 16));
    m.poke16(s, 10, dh);
    m.poke16(s, 12, uint16_t(dof));
    m.poke16(s, 14, uint16_t(dof >> 16));
    return xms(Regs{.ax = 0x0B00, .si = 0, .ds = s});
  };
  // Into the block at byte 1024, then back out to 9100:0000, so the final comparison proves both
  // directions.
  EXPECT_EQ(move(32, 0, 0x90000000, handle, 1024).ax, 1);
  EXPECT_EQ(move(32, handle, 1024, 0, 0x91000000).ax, 1);
  EXPECT_EQ(std::memcmp(m.ptr(0x9100, 0), "thirty-two bytes of real data!!!", 32), 0);
  // The error each bad move must return in BL.
  const struct {
    uint32_t length;
    uint16_t sh;
    uint32_t so;
    uint16_t dh;
    uint32_t dof;
    uint8_t error;
  } failures[] = {
      {31, 0, 0x90000000, handle, 0, 0xA7},             // odd length
      {32, 77, 0, 0, 0x91000000, 0xA3},                 // bad source handle
      {32, 0, 0x90000000, 77, 0, 0xA5},                 // bad destination handle
      {32, handle, 16 * 1024 - 16, 0, 0x91000000, 0xA4},  // beyond the source block
      {32, 0, 0x90000000, handle, 16 * 1024, 0xA6},     // beyond the destination block
  };
  // Each of these must fail with AX 0.
  for (const auto& f : failures) {
    const Regs r = move(f.length, f.sh, f.so, f.dh, f.dof);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bl(), f.error);
  }
  EXPECT_EQ(xms(Regs{.ax = 0x0A00, .dx = handle}).ax, 1);
  // Freeing a handle a second time must fail with error A2h.
  const Regs again = xms(Regs{.ax = 0x0A00, .dx = handle});
  EXPECT_EQ(again.ax, 0);
  EXPECT_EQ(again.bl(), 0xA2);
}

TEST(Drivers, ExpandedMemoryFunctionsAndVersionRefusal) {
  HeadlessProgram program({true, {"PC_EMS_KB=64", "PC_EMS_VERSION=3.2"}});
  pc::Machine& m = pc::the().machine();
  const uint32_t vector = m.vector(0x67);
  // The same device-name check that must fail when no expanded memory driver is configured.
  ASSERT_EQ(std::memcmp(m.ptr(pc::far_seg(vector), 0x0A), "EMMXXXX0", 8), 0);
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4000}).ah(), 0);
  // The version comes back in BCD, so 3.2 reads as 32h.
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4600}).al(), 0x32);
  const uint16_t frame = call_int(0x67, Regs{.ax = 0x4100}).bx;
  EXPECT_EQ(frame, 0xD000);
  // 64 KB at 16 KB per page gives 4 pages in total.
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4200}).dx, 4);
  // Five pages exceed the total (87h), and zero pages are refused (89h).
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4300, .bx = 5}).ah(), 0x87);
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4300, .bx = 0}).ah(), 0x89);
  const Regs a = call_int(0x67, Regs{.ax = 0x4300, .bx = 3});
  ASSERT_EQ(a.ah(), 0);
  // Three pages are held, so only one is left and a request for two fails with 88h.
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4300, .bx = 2}).ah(), 0x88);
  // Save the mapping, write two logical pages through physical page 0, read them back.
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4E00, .di = 0, .es = 0x8000}).ah(), 0);
  // Logical pages 0 and 2 are each mapped in turn into physical page 0 and written there.
  for (uint16_t page : {0, 2}) {
    ASSERT_EQ(call_int(0x67, Regs{.ax = 0x4400, .bx = page, .dx = a.dx}).ah(), 0);
    put_text(frame, 0, page == 0 ? "page zero" : "page two!");
  }
  // Remapping logical page 0 must bring back its own text, not the text written last.
  ASSERT_EQ(call_int(0x67, Regs{.ax = 0x4400, .bx = 0, .dx = a.dx}).ah(), 0);
  EXPECT_EQ(std::memcmp(m.ptr(frame, 0), "page zero", 9), 0);
  // AL chooses the physical page; physical page 1 starts 16 KB, or 400h paragraphs, above the
  // frame.
  ASSERT_EQ(call_int(0x67, Regs{.ax = 0x4401, .bx = 2, .dx = a.dx}).ah(), 0);
  EXPECT_EQ(std::memcmp(m.ptr(uint16_t(frame + 0x400), 0), "page two!", 9), 0);
  // Logical page 3 lies beyond the handle's three pages (8Ah), physical page 4 does not exist
  // (8Bh), and handle 99 is unknown (83h).
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4400, .bx = 3, .dx = a.dx}).ah(), 0x8A);
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4404, .bx = 0, .dx = a.dx}).ah(), 0x8B);
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4400, .bx = 0, .dx = 99}).ah(), 0x83);
  // Restores the mapping saved earlier from the same area at 8000:0000.
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4E01, .si = 0, .ds = 0x8000}).ah(), 0);
  // Subfunction 03h reports the size of the save area in AL.
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4E03}).al(), 16);
  // After a handle is freed, using it again reports 83h.
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4500, .dx = a.dx}).ah(), 0);
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4500, .dx = a.dx}).ah(), 0x83);

  // After this configuration the driver reports version 3.0 and refuses the save-page-map
  // subfunction with 84h.
  HeadlessProgram old({true, {"PC_EMS_KB=64", "PC_EMS_VERSION=3.0"}});
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4600}).al(), 0x30);
  EXPECT_EQ(call_int(0x67, Regs{.ax = 0x4E00, .di = 0, .es = 0x8000}).ah(), 0x84);
}

TEST(Drivers, MouseStateSaveAndRestore) {
  HeadlessProgram program({true, {"PC_MOUSE=1"}});
  EXPECT_NE(pc::the().machine().peek8(0, 0xCC), 0);
  // Reset returns FFFFh in AX when a mouse driver is installed.
  EXPECT_EQ(call_int(0x33, Regs{.ax = 0x0000}).ax, 0xFFFF);
  call_int(0x33, Regs{.ax = 0x0001});
  pc::the().drivers().mouse->move_to(100, 40);
  // Size of the state buffer; it must fit before the next area the test uses.
  const uint16_t size = call_int(0x33, Regs{.ax = 0x0015}).bx;
  EXPECT_LE(size, 1024);
  // Saves the state while the pointer is shown and at x 100.
  call_int(0x33, Regs{.ax = 0x0016, .dx = 0, .es = 0x8000});
  // Hide and the later move change the live state after the save.
  call_int(0x33, Regs{.ax = 0x0002});
  pc::the().drivers().mouse->move_to(0, 0);
  EXPECT_LT(pc::the().drivers().mouse->state().visible, 0);
  // Restore brings back both the shown counter (0) and the saved position.
  call_int(0x33, Regs{.ax = 0x0017, .dx = 0, .es = 0x8000});
  EXPECT_EQ(pc::the().drivers().mouse->state().visible, 0);
  EXPECT_EQ(pc::the().drivers().mouse->state().x, 100);
}

TEST(Drivers, MultiplexListenerAndVectorKeeper) {
  HeadlessProgram program({true, {"PC_MUXNOTE=1", "PC_VECTAB=1"}});
  put_text(0x9000, 0x00, "Muxnote");
  put_text(0x9000, 0x10, "VECTAB()");
  put_text(0x9000, 0x20, "Runsav");
  // BX FFFFh with DS:DX naming a listener; AX and BX both zero mean it is present.
  const Regs present = call_int(0x2F, Regs{.ax = 0xCB01, .bx = 0xFFFF, .dx = 0x00, .ds = 0x9000});
  EXPECT_EQ(present.ax, 0);
  EXPECT_EQ(present.bx, 0);
  // Functions 02h and 03h addressed to the listener are counted as one begin and one end.
  call_int(0x2F, Regs{.ax = 0xCB02, .bx = 0xFFFF, .dx = 0x00, .ds = 0x9000});
  call_int(0x2F, Regs{.ax = 0xCB03, .bx = 0xFFFF, .dx = 0x00, .ds = 0x9000});
  EXPECT_EQ(pc::the().drivers().multiplex->begins(), 1);
  EXPECT_EQ(pc::the().drivers().multiplex->ends(), 1);
  // The same query with DX pointing at the second name reaches the vector keeper.
  const Regs keeper = call_int(0x2F, Regs{.ax = 0xCB00, .bx = 0xFFFF, .dx = 0x10, .ds = 0x9000});
  EXPECT_EQ(keeper.ax, 0);
  // Stores a far address for vector 9 in the keeper's table.
  pc::the().drivers().multiplex->set_keeper_value(0x09, pc::far_ptr(0x1234, 0x5678));
  // Names the third string through ES:DI; zero in AX, BX and DX means success, and the table comes
  // back at ES:CX.
  const Regs table = call_int(0x2F, Regs{.ax = 0xCB02, .bx = 0xFFFF, .di = 0x20, .es = 0x9000});
  EXPECT_EQ(table.ax | table.bx | table.dx, 0);
  pc::Machine& m = pc::the().machine();
  // Each entry is four bytes with the offset word before the segment, so vector 9 starts 36 bytes
  // in.
  EXPECT_EQ(m.peek16(table.es, uint16_t(table.cx + 4 * 9)), 0x5678);
  EXPECT_EQ(m.peek16(table.es, uint16_t(table.cx + 4 * 9 + 2)), 0x1234);
  // A wrong string or BX is not for them.
  EXPECT_EQ(call_int(0x2F, Regs{.ax = 0xCB01, .bx = 0x0000, .dx = 0x00, .ds = 0x9000}).ax, 0xCB01);
}

}  // namespace
