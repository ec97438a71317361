// Line output to the screen and the alternate file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>

#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/screen.h"
#include "runtime/files/file_ops.h"
#include "tests/support/headless_program.h"

namespace {

using rt::Value;
using test_support::Ending;
using test_support::HeadlessProgram;

TEST(AlternateFile, HoldsExactlyWhatLineOutputWroteAndOneClosingByte) {
  HeadlessProgram pc;
  // Writes a file the way the program writes its answer files: console off, alternate on.
  auto write_file = [](const std::string& name, const std::function<void()>& lines) {
    rt::set_alternate_file(name);
    rt::set_alternate(true);
    rt::set_console(false);
    lines();
    rt::set_alternate(false);
    rt::set_alternate_file("");
    rt::set_console(true);
  };
  struct Case {
    const char* name;
    const char* host_name;
    std::function<void()> lines;
    std::string bytes;
  };
  const Case cases[] = {
      {"N.$$$", "N.$$$", [] { rt::line_output(); rt::line_output({Value::chr("n")}); rt::line_output(); },
       "\r\n\r\nn\r\n\x1A"},
      {"EMPTY", "EMPTY.TXT", [] {}, "\x1A"},
      {"vals", "vals.TXT", [] { rt::line_output({Value::chr("a"), Value::number(7), Value::boolean(false)}); },
       "\r\na          7 .F.\x1A"},
      {"same", "same.TXT",
       [] {
         rt::line_output_same_line({Value::chr("x")});
         rt::line_output_same_line({Value::chr("y"), Value::chr("z")});
       },
       "xy z\x1A"},
  };
  for (const auto& c : cases) {
    write_file(c.name, c.lines);
    EXPECT_EQ(pc.read_file(c.host_name), c.bytes) << c.name;
  }
}

// Line output gathers the alternate file's bytes before writing them; whoever looks at the file
// while it is open (a copy, a command, alternate output switched off) sees every byte so far.
TEST(AlternateFile, AnyoneLookingAtTheOpenFileSeesEverythingWrittenSoFar) {
  HeadlessProgram pc;
  rt::set_alternate_file("REP");
  rt::set_alternate(true);
  rt::set_console(false);
  std::string expected;
  auto write_lines = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      rt::line_output({Value::chr("line"), Value::number(i)});
      expected += "\r\nline " + rt::display(Value::number(i));
    }
  };
  write_lines(0, 10);
  rt::copy_file("REP.TXT", "COPY1.TXT");  // a file operation of the program
  EXPECT_EQ(pc.read_file("COPY1.TXT"), expected);
  write_lines(10, 20000);  // past the gathering size: part of it is on the disk already
  rt::set_alternate(false);  // switched off: the file is whole for a DOS command or another tool
  EXPECT_EQ(pc.read_file("REP.TXT"), expected);
  rt::line_output({Value::chr("not in the file")});
  rt::set_alternate(true);
  write_lines(20000, 20003);
  rt::set_alternate_file("");
  EXPECT_EQ(pc.read_file("REP.TXT"), expected + "\x1A");
  rt::set_console(true);
}

// A disk that fills up keeps what fitted; the rest is lost without a message, as before.
TEST(AlternateFile, AFullDiskKeepsWhatFittedWithoutAMessage) {
  HeadlessProgram pc;
  rt::set_alternate_file("FULL");
  rt::set_alternate(true);
  rt::set_console(false);
  std::string expected;
  {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &small);
    for (int i = 0; i < 30000; ++i) {
      rt::line_output({Value::chr("entry")});
      expected += "\r\nentry";
    }
    rt::set_alternate_file("");
    setrlimit(RLIMIT_FSIZE, &saved);
  }
  rt::set_console(true);
  EXPECT_EQ(pc.read_file("FULL.TXT"), expected.substr(0, 100000));
  EXPECT_EQ(pc.row_text(0).find_first_not_of(' '), std::string::npos);  // no message
}

TEST(AlternateFile, SwitchesDecideWhereEachPieceGoes) {
  HeadlessProgram pc;
  rt::clear_screen();
  rt::set_alternate_file("OUT");
  rt::set_console(false);
  rt::line_output({Value::chr("file only")});  // alternate output still off: nowhere
  rt::set_alternate(true);
  rt::line_output({Value::chr("hidden")});
  rt::set_console(true);
  rt::set_alternate(false);
  rt::line_output({Value::chr("shown")});
  rt::set_alternate(true);
  rt::line_output({Value::chr("both")});
  rt::set_alternate_file("");  // closes even while alternate output is on
  rt::line_output({Value::chr("after")});
  EXPECT_EQ(pc.read_file("OUT.TXT"), "\r\nhidden\r\nboth\x1A");
  EXPECT_EQ(pc.row_text(1).substr(0, 6), "shown ");
  EXPECT_EQ(pc.row_text(2).substr(0, 5), "both ");
  EXPECT_EQ(pc.row_text(3).substr(0, 6), "after ");
  EXPECT_EQ(pc.row_text(0), std::string(80, ' '));
}

TEST(AlternateFile, SettingANewNameClosesTheOldFileFirstAndReplacesAnExistingOne) {
  HeadlessProgram pc;
  pc.write_file("SECOND.TXT", "old contents that must go");
  rt::set_alternate_file("first");
  rt::set_alternate(true);
  rt::line_output({Value::chr("1")});
  rt::set_alternate_file("second.txt");
  rt::line_output({Value::chr("2")});
  rt::set_alternate_file("");
  EXPECT_EQ(pc.read_file("first.TXT"), "\r\n1\x1A");
  EXPECT_EQ(pc.read_file("SECOND.TXT"), "\r\n2\x1A");
}

TEST(AlternateFile, TheProgramsEndClosesItWithItsClosingByte) {
  HeadlessProgram pc;
  auto result = pc.run([] {
    rt::set_alternate_file("REPORT");
    rt::set_alternate(true);
    rt::line_output({Value::chr("line")});
    rt::end_program(0);
  });
  EXPECT_EQ(result.ending, Ending::kProgramEnd);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(pc.read_file("REPORT.TXT"), "\r\nline\x1A");
}

TEST(AlternateFile, AFileThatCannotBeCreatedIsAnOpenErrorThatCanBeRetried) {
  HeadlessProgram pc;
  pc.type("y");  // tries again: the folder is still missing, so the question comes back
  pc.press("Esc");  // ignored
  pc.type("n");
  int line = 0;
  auto result = pc.run([&] {
    rt::Procedure p("REPORTS");
    line = int(std::source_location::current().line()) + 1;
    rt::set_alternate_file("NOWHERE\\OUT");
  });
  EXPECT_EQ(result.ending, Ending::kProgramEnd);
  EXPECT_EQ(result.exit_code, 1);
  std::string expected = "Proc REPORTS line " + std::to_string(line) + ", open error NOWHERE\\OUT.TXT (3)";
  EXPECT_EQ(pc.row_text(0).substr(0, expected.size()), expected);
  EXPECT_EQ(pc.row_text(0).substr(65), "Retry? (Y/N)   ");
  EXPECT_EQ(rt::dos_error(), 3);
}

TEST(AlternateFile, DefaultExtension) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case cases[] = {
      {"out", "out.TXT"},           {"Y.$$$", "Y.$$$"},          {"  spaced  ", "spaced.TXT"},
      {"DIR.X\\NAME", "DIR.X\\NAME.TXT"}, {"C:NAME", "C:NAME.TXT"}, {"a/b.c", "a/b.c"},
      {"", ""},                     {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::with_default_extension(c.name, ".TXT"), c.file) << c.name;
}

TEST(LineOutput, ScreenOutputStartsANewLineAndScrollsAtTheBottom) {
  HeadlessProgram pc;
  rt::clear_screen();
  rt::set_colour("w/b");
  rt::say(24, 0, "bottom");
  rt::line_output({Value::chr("next")});
  EXPECT_EQ(pc.row_text(23).substr(0, 7), "bottom ");
  EXPECT_EQ(pc.row_text(24).substr(0, 5), "next ");
  EXPECT_EQ(pc.attr(24, 0), 0x17);
  EXPECT_EQ(rt::row(), 24);
  EXPECT_EQ(rt::col(), 4);
  // Positioned output that ended on the last column: the stream goes on at the next row.
  rt::say(10, 75, "12345");
  rt::line_output_same_line({Value::chr("z")});
  EXPECT_EQ(pc.row_text(10).substr(75), "12345");
  EXPECT_EQ(pc.row_text(11).substr(0, 2), "z ");
}

TEST(LineOutput, TheBellCharacterSoundsOnTheScreenOnly) {
  HeadlessProgram pc;
  rt::clear_screen();
  rt::say(5, 0, "ab");
  rt::line_output_same_line({Value::chr("\a")});
  EXPECT_EQ(pc.console().beeps(), 1);
  EXPECT_EQ(pc.row_text(5).substr(0, 3), "ab ");  // nothing drawn, the cursor stays
  EXPECT_EQ(rt::col(), 2);
  rt::set_console(false);
  rt::line_output_same_line({Value::chr("\a")});
  EXPECT_EQ(pc.console().beeps(), 1);
}

}  // namespace
