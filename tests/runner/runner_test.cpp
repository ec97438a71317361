// The command runner on the small PC: the program's memory written out to each storage and
// brought back byte for byte, the vector table and the screen as before, the result codes,
// the multiplex protocols, the fatal ends and the argument decoding.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include "platform/dos/int21.h"
#include "platform/machine/keys.h"
#include "platform/machine/memory_map.h"
#include "platform/pc.h"
#include "runner/runner.h"
#include "runtime/errors/errors.h"
#include "tests/support/headless_program.h"

namespace {

using pc::Regs;
using rt::Value;
using test_support::HeadlessProgram;

const std::string kChild = std::string(CAT_BINARY_DIR) + "/testtool_child";
constexpr uint16_t kPsp = pc::layout::kProgramPsp;

Value chr(const std::string& s) { return Value::chr(s); }
Value num(double n) { return Value::number(n); }

// A program on the small PC with the test child as COMSPEC, its memory filled with known bytes.
struct Runner {
  explicit Runner(std::vector<std::string> env = {}) : program(make(env)) {
    std::filesystem::copy_file(kChild, program.host_path("SHELL.EXE"));
    runner::reset();
    pc::set_program_end_handler([](int code) { rt::end_program(code); });
    std::mt19937 random(12);
    pc::Machine& m = pc::the().machine();
    // The program's load image and data: everything above its segment prefix up to the top.
    for (uint32_t a = pc::linear(kPsp + 0x10, 0); a < pc::linear(program_end(), 0); ++a)
      m.poke8(uint16_t(a >> 4), uint16_t(a & 15), uint8_t(random()));
    for (int i = 0; i < pc::kRows * pc::kCols; ++i) pc::the().video().page()[i * 2] = uint8_t('a' + i % 26);
    pc::the().video().set_cursor(7, 9);
  }
  static HeadlessProgram::Options make(std::vector<std::string> env) {
    env.push_back("COMSPEC=C:\\SHELL.EXE");
    return {true, env};
  }
  static uint16_t program_end() { return uint16_t(kPsp + pc::the().settings().program_kb * 64); }
  // Conventional memory from the program's block up, the vector table, the screen.
  static std::vector<uint8_t> memory() {
    const pc::Machine& m = pc::the().machine();
    std::vector<uint8_t> out;
    auto take = [&](uint32_t from, uint32_t to) {
      for (uint32_t a = from; a < to; ++a) out.push_back(m.peek8(uint16_t(a >> 4), uint16_t(a & 15)));
    };
    take(0, 1024);
    take(pc::linear(pc::layout::kProgramMcb, 0), pc::linear(pc::layout::kMemoryTop, 0));
    const uint32_t page = pc::linear(pc::the().video().segment(), 0);
    take(page, page + pc::kPageBytes);
    return out;
  }
  HeadlessProgram program;
};

// A hook on INT 21h placed where nothing is written out: sees (and may answer) every call.
struct DosHook {
  using Answer = std::function<bool(Regs&)>;  // true: answered here
  explicit DosHook(Answer a) : answer(std::move(a)) {
    pc::Interrupts& ints = pc::the().interrupts();
    previous = pc::the().machine().vector(0x21);
    const uint32_t at = ints.bios_address();
    ints.place(at, [this, at](Regs& r) {
      if (answer(r)) return;
      // The command runs in a process of its own, which cannot run this hook: DOS is itself
      // in the vector table meanwhile.
      const bool load = r.ax == 0x4B00;
      if (load) pc::the().machine().set_vector(0x21, pc::far_seg(previous), pc::far_off(previous));
      pc::the().interrupts().call(previous, r);
      if (load) pc::the().machine().set_vector(0x21, pc::far_seg(at), pc::far_off(at));
    });
    pc::the().machine().set_vector(0x21, pc::far_seg(at), pc::far_off(at));
  }
  ~DosHook() { pc::the().machine().set_vector(0x21, pc::far_seg(previous), pc::far_off(previous)); }
  Answer answer;
  uint32_t previous;
};

std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(e.path().filename().string());
  return out;
}

TEST(RunnerStorage, TheImageGoesToXmsEmsOrTheFileAndEveryByteComesBack) {
  const struct {
    std::vector<std::string> env;
    bool ems_allowed;
    char storage;
  } cases[] = {
      {{}, true, 'F'},
      {{"PC_XMS_KB=1024", "PC_EMS_KB=1024"}, true, 'X'},
      {{"PC_EMS_KB=1024", "PC_EMS_VERSION=3.2"}, true, 'E'},
      {{"PC_EMS_KB=1024", "PC_EMS_VERSION=3.0"}, true, 'F'},
      {{"PC_EMS_KB=1024"}, false, 'F'},
  };
  for (const auto& c : cases) {
    Runner r(c.env);
    SETEMS(Value::boolean(c.ems_allowed));
    uintmax_t file_size = 0;
    int loads = 0;
    DosHook hook([&](Regs& regs) {
      if (regs.ax == 0x4B00) {
        ++loads;
        for (const auto& f : files_in(r.program.dir()))
          if (f != "SHELL.EXE") file_size = std::filesystem::file_size(r.program.dir() / f);
      }
      return false;
    });
    const auto before = Runner::memory();
    // The command writes over the program's memory (freed for it) and sets a vector.
    EXPECT_EQ(RUNSAVCL(chr(""), chr("poke 1000 0 00 poke 2000 10 00 vector 60 1234 5678 exit 3")), 0);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(runner::last_storage(), c.storage) << c.env.size();
    // Everything above the program start and its resident part, the resident part moved down.
    const uint32_t image = (Runner::program_end() - (kPsp + 0x10) - runner::kResidentParagraphs) +
                           runner::kResidentParagraphs;
    if (c.storage == 'F') {
      EXPECT_EQ(file_size, image * 16);
    }
    EXPECT_EQ(files_in(r.program.dir()), std::vector<std::string>{"SHELL.EXE"});
    EXPECT_TRUE(Runner::memory() == before) << "memory differs, storage " << c.storage;
  }
}

TEST(RunnerPlan, PartialWriteOutMovesTheResidentPartOnlyWhenTheFreedRangeReachesIt) {
  const struct {
    uint16_t kilobytes;
    bool moved;
  } cases[] = {{64, false}, {80, true}, {128, true}, {256, true}};
  for (const auto& c : cases) {
    Runner r({"PC_PROGRAM_KB=100"});
    // DOS keeps the memory above the program: only the program's own block can be written out.
    Regs a{.ax = 0x4800, .bx = pc::the().memory().largest_free()};
    pc::the().interrupts().interrupt(0x21, a);
    pc::the().machine().poke16(uint16_t(a.ax - 1), 1, pc::layout::kSystemOwner);
    const uint16_t home = runner::resident_home();
    bool home_free = false, home_handler = false;
    uint16_t freed = 0;
    DosHook hook([&](Regs& regs) {
      if (regs.ax == 0x4B00) {
        std::vector<pc::MemoryBlock> chain;
        pc::the().memory().walk(chain);
        for (const auto& blk : chain) {
          if (blk.owner == 0 && blk.mcb < a.ax) freed = blk.size;
          if (blk.owner == 0 && blk.mcb < home + runner::kResidentParagraphs && home < blk.data() + blk.size)
            home_free = true;
        }
        home_handler = pc::the().interrupts().placed(pc::far_ptr(home, 0));
      }
      return false;
    });
    const auto before = Runner::memory();
    EXPECT_EQ(RUNSAVCL(num(c.kilobytes), chr("poke 1000 0 0 exit 0")), 0);
    EXPECT_EQ(home_free, c.moved) << c.kilobytes;
    EXPECT_EQ(home_handler, !c.moved) << c.kilobytes;
    // (kilobytes + 4) * 64 paragraphs given to DOS, less the room the resident part keeps.
    const uint16_t room = uint16_t(100 * 64 - 0x10 - runner::kResidentParagraphs);
    EXPECT_EQ(freed + 1, std::min<int>((c.kilobytes + 4) * 64, room)) << c.kilobytes;
    EXPECT_TRUE(Runner::memory() == before) << c.kilobytes;
  }
}

TEST(RunnerResults, EachFailureHasItsCodeAndLeavesMemoryAndVectorsUntouched) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::function<void(Runner&)> setup;
    std::string dirs;
    int result;
  };
  const uint16_t in_program = kPsp + 0x1000;
  const Case cases[] = {
      {"no comspec", {"COMSPEC=C:\\NONE.EXE"}, nullptr, "", 6},
      {"chain broken", {}, [](Runner&) { pc::the().machine().poke8(Runner::program_end(), 0, 'X'); }, "", 7},
      {"no room", {}, nullptr, "", 10},
      {"bad drive", {}, nullptr, "Q:\\", 11},
      {"write fails", {}, nullptr, "", 12},
      {"keyboard hook in program", {}, [&](Runner&) { pc::the().machine().set_vector(9, in_program, 0); }, "", 13 + 256 * 9},
      {"timer hook in program", {}, [&](Runner&) { pc::the().machine().set_vector(8, in_program, 0); }, "", 13 + 256 * 8},
      {"handles", {}, [](Runner&) { pc::the().machine().poke16(kPsp, 0x32, 256); }, "", 14},
      {"unusable directory", {}, nullptr, "C:\\NOPE\\", 15},
      {"directory too long", {}, nullptr, "\\" + std::string(70, 'A'), 15},
      {"named file exists", {}, [](Runner& r) { r.program.write_file("TAKEN", "x"); }, "C:\\TAKEN", 16},
      {"create fails", {}, nullptr, "", 5},
      {"too many blocks", {}, [](Runner&) {
         for (int i = 0; i < 81; ++i) {
           Regs a{.ax = 0x4800, .bx = 1};
           pc::the().interrupts().interrupt(0x21, a);
         }
       }, "", 18},
      {"load refused", {}, [](Runner& r) { ::chmod(r.program.host_path("SHELL.EXE").c_str(), 0644); }, "", 5},
  };
  for (const Case& c : cases) {
    Runner r(c.env);
    if (c.setup) c.setup(r);
    DosHook hook([&](Regs& regs) {
      const std::string n = c.name;
      if (regs.ah() == 0x36 && n == "no room") {
        regs.ax = 1, regs.bx = 10, regs.cx = 512, regs.dx = 100;
        return true;
      }
      if (regs.ah() == 0x3C && n == "create fails") return regs.carry = true, regs.ax = 5, true;
      if (regs.ah() == 0x40 && n == "write fails") return regs.carry = true, regs.ax = 5, true;
      return false;
    });
    const auto before = Runner::memory();
    EXPECT_EQ(RUNSAVCL(chr(c.dirs), num(0), chr("exit 0")), c.result) << c.name;
    EXPECT_EQ(files_in(r.program.dir()).size(), std::string(c.name) == "named file exists" ? 2u : 1u) << c.name;
    EXPECT_TRUE(Runner::memory() == before) << c.name;
  }
}

TEST(RunnerResults, TooLittleMemoryForTheCommandProcessorIs19) {
  Runner r({"PC_PROGRAM_KB=600"});
  // DOS keeps the memory above the program: the runner can free only the program's own block.
  Regs a{.ax = 0x4800, .bx = pc::the().memory().largest_free()};
  pc::the().interrupts().interrupt(0x21, a);
  pc::the().machine().poke16(uint16_t(a.ax - 1), 1, pc::layout::kSystemOwner);
  const auto before = Runner::memory();
  EXPECT_EQ(RUNSAVCL(num(1), chr("exit 0")), 19);
  EXPECT_TRUE(Runner::memory() == before);
  EXPECT_EQ(RUNSAVCL(num(0), chr("exit 0")), 0);
}

TEST(RunnerMultiplex, ListenerAndKeeperAreUsedWhenPresentAndOnlyAskedForOtherwise) {
  for (bool present : {false, true}) {
    Runner r(present ? std::vector<std::string>{"PC_MUXNOTE=1", "PC_VECTAB=1"} : std::vector<std::string>{});
    // The program's own keyboard hook lies in memory to be written out.
    pc::the().machine().set_vector(9, kPsp + 0x1000, 0);
    const uint32_t keeper = pc::far_ptr(0xF000, 0x0777);
    if (present) pc::the().drivers().multiplex->set_keeper_value(9, keeper);
    int calls = 0;
    uint32_t during = 0;
    pc::Interrupts& ints = pc::the().interrupts();
    const uint32_t previous = pc::the().machine().vector(0x2F);
    const uint32_t at = ints.bios_address();
    ints.place(at, [&](Regs& regs) {
      if (regs.ah() == 0xCB) ++calls;
      ints.call(previous, regs);
    });
    pc::the().machine().set_vector(0x2F, pc::far_seg(at), pc::far_off(at));
    DosHook hook([&](Regs& regs) {
      if (regs.ax == 0x4B00) during = pc::the().machine().vector(9);
      return false;
    });
    const auto before = Runner::memory();
    const double result = RUNSAVCL(chr(""), chr("exit 0"));
    if (present) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(pc::the().drivers().multiplex->begins(), 1);
      EXPECT_EQ(pc::the().drivers().multiplex->ends(), 1);
      EXPECT_NE(during, keeper);  // the runner's own hot-key handler is in front of it meanwhile
      EXPECT_TRUE(Runner::memory() == before);
    } else {
      EXPECT_EQ(result, 13 + 256 * 9);
      EXPECT_EQ(calls, 2);
    }
  }
}

TEST(RunnerFatal, AMissingMemoryFilePromptsThenEndsWithCode2AfterTheRebootQuestion) {
  for (const char* answer : {"F", "R"}) {
    Runner r;
    // Keys through INT 09h while the command runs: the first takes the memory file away, the
    // hot key then ends the waiting command.
    pc::Interrupts& ints = pc::the().interrupts();
    const uint32_t previous = pc::the().machine().vector(9);
    const uint32_t at = ints.bios_address();
    ints.place(at, [&](Regs& regs) {
      if (pc::the().latched_keystroke() == pc::keys::f(10))
        for (const auto& f : files_in(r.program.dir()))
          if (f != "SHELL.EXE") std::filesystem::remove(r.program.dir() / f);
      ints.call(previous, regs);
    });
    pc::the().machine().set_vector(9, pc::far_seg(at), pc::far_off(at));
    const uint32_t ctrl_c = pc::the().machine().vector(0x23);
    r.program.press({"F10", "Ctrl-Alt-Ins", "x", "Esc", "q", answer});
    const auto result = r.program.run([] { RUNSAVCL(chr(""), chr("wait")); });
    ASSERT_EQ(result.ending, test_support::Ending::kProgramEnd);
    EXPECT_EQ(result.exit_code, 2);
    const std::string screen = r.program.screen_text();
    EXPECT_NE(screen.find("Please insert the disk with the memory file in drive C:"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Press ESCape to abort, or any other key to retry"), std::string::npos);
    EXPECT_NE(screen.find("FATAL ERROR: The memory file is missing!"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Do you want to R)eboot, or F)lush the application (risking lockup)? "), std::string::npos);
    // Flush sets the vectors back; a reboot leaves them.
    EXPECT_EQ(pc::the().machine().vector(0x23) != ctrl_c, std::string(answer) == "R");
  }
}

TEST(RunnerFatal, TheMemoryFileIsAskedForUntilItIsBackAndACutOneIsFatal) {
  // The diskette with the memory file is out when the runner reads it back: the operator is
  // asked, puts it back, presses a key, and the program goes on with all its memory.
  {
    Runner r;
    r.program.console().keys_for_program_only(true);
    bool ran = false;
    int refused = 0;
    DosHook hook([&](Regs& regs) {
      if (regs.ax == 0x4B00) ran = true;
      if (ran && regs.ah() == 0x3D && refused < 2) return ++refused, regs.carry = true, regs.ax = 2, true;
      return false;
    });
    const auto before = Runner::memory();
    r.program.type("xx");
    int result = -1;
    const auto run = r.program.run([&] { result = RUNSAVCL(chr(""), chr("exit 0")); });
    ASSERT_EQ(run.ending, test_support::Ending::kReturned);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(refused, 2);
    EXPECT_NE(r.program.screen_text().find("Please insert the disk with the memory file in drive C:"), std::string::npos);
    // Every byte back but the screen's, which shows the question (the screen is not restored).
    auto after = Runner::memory();
    EXPECT_TRUE(std::equal(after.begin(), after.end() - pc::kPageBytes, before.begin(), before.end() - pc::kPageBytes));
    EXPECT_EQ(files_in(r.program.dir()), std::vector<std::string>{"SHELL.EXE"});
  }
  // A memory file cut short while the command runs cannot be read back whole: the program ends
  // (code 2) instead of running on part of its memory.
  {
    Runner r;
    r.program.console().keys_for_program_only(true);
    bool cut = false;
    DosHook hook([&](Regs& regs) {
      if (regs.ax == 0x4B00 && !cut) {
        for (const auto& f : files_in(r.program.dir()))
          if (f != "SHELL.EXE") std::filesystem::resize_file(r.program.dir() / f, 1000);
        cut = true;
      }
      return false;
    });
    r.program.press({"F"});
    const auto run = r.program.run([] { RUNSAVCL(chr(""), chr("exit 0")); });
    EXPECT_TRUE(cut);
    ASSERT_EQ(run.ending, test_support::Ending::kProgramEnd);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(r.program.screen_text().find("FATAL ERROR: "), std::string::npos) << r.program.screen_text();
  }
}

TEST(RunnerFatal, LostExpandedOrExtendedMemoryEndsWithCode9) {
  const struct {
    std::vector<std::string> env;
    const char* message;
  } cases[] = {{{"PC_EMS_KB=1024"}, "FATAL ERROR: Unable to read EMS!"},
               {{"PC_XMS_KB=1024"}, "FATAL ERROR: Unable to read XMS!"}};
  for (const auto& c : cases) {
    Runner r(c.env);
    pc::Interrupts& ints = pc::the().interrupts();
    const uint32_t previous = pc::the().machine().vector(9);
    const uint32_t at = ints.bios_address();
    ints.place(at, [&](Regs& regs) {
      if (pc::the().latched_keystroke() == pc::keys::f(10)) {
        // The command frees the runner's memory behind its back (handle 1 is the image's).
        Regs e{.ax = 0x4500, .dx = 1};
        if (pc::the().drivers().ems) ints.interrupt(0x67, e);
        if (pc::the().drivers().xms) {
          Regs x{.ax = 0x0A00, .dx = 1};
          Regs q{.ax = 0x4310};
          ints.interrupt(0x2F, q);
          ints.call(pc::far_ptr(q.es, q.bx), x);
        }
      }
      ints.call(previous, regs);
    });
    pc::the().machine().set_vector(9, pc::far_seg(at), pc::far_off(at));
    r.program.press({"F10", "Ctrl-Alt-Ins", "F"});
    const auto result = r.program.run([] { RUNSAVCL(chr(""), chr("wait")); });
    ASSERT_EQ(result.ending, test_support::Ending::kProgramEnd);
    EXPECT_EQ(result.exit_code, 9);
    EXPECT_NE(r.program.screen_text().find(c.message), std::string::npos) << r.program.screen_text();
  }
}

TEST(RunnerScreen, TheScreenComesBackFromEachStorageWithItsCursor) {
  const struct {
    std::vector<std::string> env;
    bool ems_allowed;
    char storage;
  } cases[] = {{{"PC_EMS_KB=1024", "PC_XMS_KB=1024"}, true, 'E'},
               {{"PC_XMS_KB=1024", "PC_EMS_KB=1024"}, false, 'X'},
               {{}, true, 'F'}};
  for (const auto& c : cases) {
    Runner r(c.env);
    SETRESTSCR(Value::boolean(true));
    SETEMS(Value::boolean(c.ems_allowed));
    pc::the().video().set_cursor_shape(0x20, 0x00);
    const auto before = Runner::memory();
    const uint8_t* bda = pc::the().machine().ptr(0x40, 0);
    const std::vector<uint8_t> bios(bda + 0x49, bda + 0x64);
    // The command prints, scrolls, switches to monochrome.
    EXPECT_EQ(RUNSAVCL(chr(""), chr("print over print the print screen poke 40 49 07")), 0);
    EXPECT_EQ(runner::last_screen_storage(), c.storage);
    EXPECT_TRUE(Runner::memory() == before);
    EXPECT_EQ(std::vector<uint8_t>(bda + 0x49, bda + 0x64), bios);
    EXPECT_EQ(files_in(r.program.dir()), std::vector<std::string>{"SHELL.EXE"});
  }
}

// The mouse driver's state as function 16h hands it out, taken into upper memory (which the
// comparisons of the program's memory do not cover).
std::vector<uint8_t> mouse_state(uint16_t offset) {
  Regs size{.ax = 0x15};
  pc::the().interrupts().interrupt(0x33, size);
  Regs save{.ax = 0x16, .dx = offset, .es = 0xE000};
  pc::the().interrupts().interrupt(0x33, save);
  const uint8_t* at = pc::the().machine().ptr(0xE000, offset);
  return std::vector<uint8_t>(at, at + size.bx);
}

TEST(RunnerScreen, TheMouseIsHiddenWhileTheCommandRunsAndItsStateComesBack) {
  Runner r({"PC_MOUSE=1"});
  SETRESTSCR(Value::boolean(true));
  for (uint16_t f : {0x00, 0x01}) {  // reset, then show the pointer
    Regs a{.ax = f};
    pc::the().interrupts().interrupt(0x33, a);
  }
  const auto shown = mouse_state(0);
  std::vector<uint8_t> during;
  DosHook hook([&](Regs& regs) {
    if (regs.ax == 0x4B00) during = mouse_state(0x400);
    return false;
  });
  EXPECT_EQ(RUNSAVCL(chr(""), chr("exit 0")), 0);
  EXPECT_FALSE(during.empty());
  EXPECT_NE(during, shown);  // hidden while the command had the screen
  EXPECT_EQ(mouse_state(0x800), shown);
}

TEST(RunnerScreen, AScreenThatCannotBeSavedIs20AndNothingElseHappens) {
  // Neither expanded nor extended memory: the screen goes to a file, whose creation or
  // writing fails here. The mouse state comes back too.
  for (const uint8_t failing : {0x3C, 0x40}) {
    Runner r({"PC_MOUSE=1"});
    SETRESTSCR(Value::boolean(true));
    Regs reset{.ax = 0x00};
    pc::the().interrupts().interrupt(0x33, reset);
    const auto mouse_before = mouse_state(0);
    bool loaded = false;
    DosHook hook([&](Regs& regs) {
      if (regs.ax == 0x4B00) loaded = true;
      if (regs.ah() == failing) return regs.carry = true, regs.ax = 5, true;
      return false;
    });
    const auto before = Runner::memory();
    EXPECT_EQ(RUNSAVCL(chr(""), chr("exit 0")), 20) << int(failing);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(Runner::memory() == before);
    EXPECT_EQ(mouse_state(0x400), mouse_before);
    EXPECT_EQ(files_in(r.program.dir()), std::vector<std::string>{"SHELL.EXE"});
  }
}

TEST(RunnerFile, TheTimeOfDayNameIsReadAgainWhileItIsTakenAndTheScreenFileFollowsIt) {
  Runner r;
  SETRESTSCR(num(1));
  r.program.write_file("0A1B0C0D", "taken");
  int clock = 0;
  std::vector<std::string> seen;
  DosHook hook([&](Regs& regs) {
    if (regs.ah() == 0x2C) {
      ++clock;
      regs.set_dh(clock == 1 ? 0x0A : 0x0B), regs.set_dl(0x1B), regs.set_ch(0x0C), regs.set_cl(0x0D);
      return true;
    }
    if (regs.ax == 0x4B00) seen = files_in(r.program.dir());
    return false;
  });
  EXPECT_EQ(RUNSAVCL(chr(""), chr("exit 0")), 0);
  std::sort(seen.begin(), seen.end());
  // The screen file, named before any memory file was made: "0" in the current directory.
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "0A1B0C0D", "0B1B0C0D", "SHELL.EXE"}));
  EXPECT_EQ(runner::last_memory_file(), "C:\\0B1B0C0D");
  EXPECT_EQ(clock, 2);
  // The next run's screen file takes the last memory file's name with its last character 0.
  EXPECT_EQ(RUNSAVCL(chr(""), chr("exit 0")), 0);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "0B1B0C00"), seen.end());
}

TEST(RunnerHotKey, CtrlAltInsEndsAWaitingCommandAndTheRunReturns) {
  Runner r;
  const auto before = Runner::memory();
  r.program.press({"Ctrl-Alt-Ins"});
  EXPECT_EQ(RUNSAVCL(chr(""), chr("wait")), 0);
  EXPECT_EQ(pc::the().interrupts().keyboard_acknowledged(), 1);
  EXPECT_EQ(pc::the().interrupts().end_of_interrupts(), 1);
  EXPECT_TRUE(Runner::memory() == before);
}

TEST(RunnerArguments, DecodingAndTheCommandTail) {
  const std::string long_command = std::string(2, ' ') + std::string(130, 'x');
  const struct {
    Value a1, a2, a3;
    std::string tail;
  } cases[] = {
      {chr(""), chr("dir"), {}, "/c dir"},
      {num(0), chr("dir"), chr("ignored"), "/c dir"},
      {chr(" "), num(256), chr(" copy a b\t"), "/c copy a b"},
      {{}, {}, {}, ""},
      {Value::boolean(true), Value::day(5), chr("\r\nx"), ""},
      {chr(""), chr("a\nb\rc"), {}, "/c ab"},
      {chr(""), chr(long_command), {}, "/c " + std::string(123, 'x')},
  };
  for (const auto& c : cases) {
    Runner r;
    std::string tail;
    int length = -1;
    DosHook hook([&](Regs& regs) {
      if (regs.ax == 0x4B00) {
        const pc::Machine& m = pc::the().machine();
        const uint16_t off = m.peek16(regs.es, uint16_t(regs.bx + 2)), seg = m.peek16(regs.es, uint16_t(regs.bx + 4));
        length = m.peek8(seg, off);
        for (int i = 0; i < length; ++i) tail += char(m.peek8(seg, uint16_t(off + 1 + i)));
        EXPECT_EQ(m.peek8(seg, uint16_t(off + 1 + length)), '\r');
        regs.carry = true, regs.ax = 2;  // nothing needs to run
        return true;
      }
      return false;
    });
    EXPECT_EQ(RUNSAVCL(c.a1, c.a2, c.a3), 2);
    EXPECT_EQ(tail, c.tail);
    EXPECT_EQ(length, int(c.tail.size()));
  }
  EXPECT_EQ(SETRESTSCR(), 0);
  EXPECT_EQ(SETEMS(num(0)), 0);
}

}  // namespace
