// Child processes of the small PC: a DOS program run by load and execute shares the machine's
// memory and vector table, the current directory, the screen and the keyboard; failures come
// back as DOS error codes; the run-command service runs COMSPEC.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/machine/keys.h"
#include "platform/machine/memory_map.h"
#include "platform/pc.h"
#include "runtime/files/file_ops.h"
#include "shell/catshell.h"
#include "tests/support/headless_program.h"

namespace {

using pc::Regs;
using test_support::HeadlessProgram;

const std::string kChild = std::string(CAT_BINARY_DIR) + "/testtool_child";

// The test child under a DOS name on drive C:.
void install_child(HeadlessProgram& program, const std::string& name = "CHILD.EXE") {
  std::filesystem::copy_file(kChild, program.host_path(name), std::filesystem::copy_options::overwrite_existing);
}

int run(const std::string& path, const std::string& tail) { return pc::execute(pc::the(), path, " " + tail, 0); }

std::string screen_row(int row) {
  std::string s;
  for (int c = 0; c < pc::kCols; ++c) s += char(pc::the().video().char_at(row, c));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ChildProcess, WhatAChildWritesIntoMemoryAndTheVectorTableIsThereAfterwards) {
  HeadlessProgram program;
  install_child(program);
  pc::Machine& m = pc::the().machine();
  const uint16_t free_seg = uint16_t(pc::layout::kMemoryTop - 0x100);
  const uint32_t vector_before = m.vector(0x60);
  ASSERT_EQ(run("C:\\CHILD.EXE", "poke 9F00 10 5A vector 60 1234 5678 exit 7"), 0);
  EXPECT_EQ(m.peek8(free_seg, 0x10), 0x5A);
  EXPECT_NE(m.vector(0x60), vector_before);
  EXPECT_EQ(m.vector(0x60), pc::far_ptr(0x1234, 0x5678));
  EXPECT_EQ(pc::last_return_code(), 7);
  // Its memory went back to DOS: the chain is as before the run.
  EXPECT_EQ(pc::the().memory().largest_free(), pc::layout::kMemoryTop - pc::layout::kProgramPsp -
                                                    pc::the().settings().program_kb * 64 - 1);
  EXPECT_EQ(m.psp_segment(), pc::layout::kProgramPsp);
}

TEST(ChildProcess, OutputGoesToTheScreenInTheStandardColourAndKeysReachTheChild) {
  HeadlessProgram program;
  install_child(program);
  pc::the().video().set_cursor(3, 0);
  pc::the().set_text_attribute(0x1E);
  program.type("ab");
  ASSERT_EQ(run("C:\\CHILD.EXE", "print hello echo 2"), 0);
  EXPECT_EQ(screen_row(3), "hello");
  EXPECT_EQ(screen_row(4), "got:ab");
  EXPECT_EQ(pc::the().video().attr_at(3, 0), 0x1E);
  EXPECT_EQ(pc::the().video().cursor_row(), 5);
  // Blue on blue hides it, as on the PC: the cells hold the text in attribute 11h.
  pc::the().set_text_attribute(0x11);
  ASSERT_EQ(run("C:\\CHILD.EXE", "print hidden"), 0);
  EXPECT_EQ(screen_row(5), "hidden");
  EXPECT_EQ(pc::the().video().attr_at(5, 0), 0x11);
}

TEST(ChildProcess, DirectoryChangesComeBack) {
  HeadlessProgram program;
  install_child(program);
  std::filesystem::create_directories(program.host_path("WORK/SUB"));
  ASSERT_EQ(run("C:\\CHILD.EXE", "cd \\WORK\\SUB"), 0);
  std::string dir;
  ASSERT_EQ(pc::the().dos().current_directory(0, dir), 0);
  EXPECT_EQ(dir, "WORK\\SUB");
}

TEST(ChildProcess, CtrlAltInsReachesTheKeyboardHookInForceWhichEndsAWaitingChild) {
  HeadlessProgram program;
  install_child(program);
  pc::Machine& m = pc::the().machine();
  // A hook as the command runner installs: Ctrl+Alt+Ins ends the running program with 0.
  const uint32_t previous = m.vector(0x09);
  int consumed = 0;
  pc::the().interrupts().place(pc::far_ptr(0x7000, 0), [&](Regs& r) {
    pc::Interrupts& ints = pc::the().interrupts();
    const uint8_t flags = pc::the().keyboard().shift_flags();
    if ((flags & 0x0C) == 0x0C && (ints.in(0x60) & 0x7F) == 0x52) {
      ++consumed;
      Regs end{.ax = 0x4C00};
      ints.interrupt(0x21, end);
      return;
    }
    ints.call(previous, r);
  });
  m.set_vector(0x09, 0x7000, 0);
  program.press_keystroke(pc::keys::kCtrlAltIns);
  ASSERT_EQ(run("C:\\CHILD.EXE", "print waiting wait"), 0);
  EXPECT_EQ(consumed, 1);
  EXPECT_EQ(pc::last_return_code(), 0);
  m.set_vector(0x09, pc::far_seg(previous), pc::far_off(previous));
}

TEST(ChildProcess, BadProgramsAndCrashesAreDosErrorsOrCodesNeverACrash) {
  HeadlessProgram program({true, {"PC_PROGRAM_KB=620"}});
  install_child(program);
  program.write_file("TEXT.EXE", "plain text, no program");
  ::chmod(program.host_path("TEXT.EXE").c_str(), 0755);
  program.write_file("NOEXEC.EXE", "\x7f" "ELF");
  ::chmod(program.host_path("NOEXEC.EXE").c_str(), 0644);
  std::filesystem::create_directories(program.host_path("DIR.EXE"));
  const struct {
    const char* path;
    int error;
  } cases[] = {{"C:\\MISSING.EXE", 2}, {"C:\\NOPE\\CHILD.EXE", 3}, {"C:\\DIR.EXE", 5},
               {"C:\\NOEXEC.EXE", 5},  {"C:\\TEXT.EXE", 11}};
  for (const auto& c : cases) EXPECT_EQ(run(c.path, ""), c.error) << c.path;
  // 620 KB of program leave less free memory than the child declares (8 KB): error 8.
  EXPECT_LT(pc::the().memory().largest_free(), 8 * 64);
  EXPECT_EQ(run("C:\\CHILD.EXE", "exit 0"), 8);
}

TEST(ChildProcess, ACrashingOrBabblingChildLeavesTheProgramRunning) {
  HeadlessProgram program;
  install_child(program);
  pc::the().video().set_cursor(0, 0);
  ASSERT_EQ(run("C:\\CHILD.EXE", "garbage exit 3"), 0);
  EXPECT_EQ(pc::last_return_code(), 3);
  // A child that dies of a signal ends with a code that says it failed (a sanitizer build
  // catches the signal and exits with its own code).
  ASSERT_EQ(run("C:\\CHILD.EXE", "crash"), 0);
  EXPECT_NE(pc::last_return_code(), 0);
  EXPECT_EQ(pc::the().machine().psp_segment(), pc::layout::kProgramPsp);
}

TEST(RunCommand, StartsComspecWithTheTailAndFailsWhenMemoryIsTooTight) {
  {
    HeadlessProgram program({true, {"COMSPEC=C:\\SHELL.EXE"}});
    install_child(program, "SHELL.EXE");
    pc::set_run_command_hook(nullptr);
    // The child takes "/c print hello" as its actions: "/c" is none of them.
    EXPECT_EQ(pc::run_command("print hello exit 4"), 4);
    bool found = false;
    for (int r = 0; r < pc::kRows; ++r) found = found || screen_row(r) == "hello";
    EXPECT_TRUE(found);
  }
  {
    HeadlessProgram program({true, {"COMSPEC=C:\\SHELL.EXE", "PC_PROGRAM_KB=620"}});
    install_child(program, "SHELL.EXE");
    EXPECT_EQ(pc::run_command("exit 0"), -1);
  }
  {
    HeadlessProgram program({true, {"COMSPEC=C:\\NONE.EXE"}});
    EXPECT_EQ(pc::run_command("exit 0"), -1);
  }
}

TEST(RunCommand, RunErrorWhenTheProgramLeavesTooLittleMemoryForTheCommandProcessor) {
  HeadlessProgram program({true, {"COMSPEC=C:\\SHELL.EXE", "PC_PROGRAM_KB=620"}});
  install_child(program, "SHELL.EXE");
  shell::ERRORSYS();
  const test_support::RunResult r = program.run([] { rt::run_command("exit 0"); });
  EXPECT_EQ(r.ending, test_support::Ending::kProgramEnd);
  EXPECT_NE(program.row_text(0).find("RUN error"), std::string::npos) << program.row_text(0);
}

}  // namespace
