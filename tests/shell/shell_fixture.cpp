/*
 * Builds the PC that the shell tests drive: the constructor makes drive C:'s start folder and
 * program file, boots with a scripted console and resets the run-time, while the destructor or
 * close_all closes every table and resets it again for the next start. run_program and run turn
 * the ways a run stops into a RunResult, leaving the screen and variables in place for checks that
 * read video rows and attributes. Tables are written through the run-time in work area 200, and
 * free helpers build options, sample entries, names read from raw .DBF bytes and a forked run that
 * dies mid-merge.
 */
#include "tests/shell/shell_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/terminal/cp437.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/files/file_ops.h"
#include "runtime/tables/workarea.h"
#include "shell/catshell.h"
#include "shell/command_line.h"
#include "common/edition.h"

namespace shell_test {

namespace {

// Turns a relative host path into its DOS name on drive C:; for example, CAT/TRUETYPE becomes
// C:\CAT\TRUETYPE.
std::string dos_path(const std::string& relative) {
  std::string s = "C:\\" + relative;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

}  // namespace

ShellPc::ShellPc(const Options& options) : small_pc_("sh") {
  // The start folder and the program file's folder must exist before the file is written.
  std::filesystem::create_directories(dir() / options.start);
  std::filesystem::create_directories((dir() / options.program).parent_path());
  std::ofstream(dir() / options.program) << "program";
  auto console = std::make_unique<test_support::ScriptedConsole>(options.colour);
  // The plain pointer is taken before the unique_ptr is moved into boot below, and type and press
  // go through it afterwards.
  console_ = console.get();
  test_support::SmallPcOptions boot{.cwd = options.start,
                                    .program = options.program,
                                    .program_name = shell::kProgramName,
                                    .args = options.args,
                                    .video_mode = options.colour ? 3 : 7};
  for (std::string setting : options.host_env) {
    // Only the first {DIR} in each setting is replaced with drive C:'s host folder.
    if (const size_t at = setting.find("{DIR}"); at != std::string::npos) setting.replace(at, 5, dir().string());
    boot.settings.push_back(setting);
  }
  small_pc_.boot(boot, std::move(console));
  // The run-time is reset after boot so that nothing from an earlier ShellPc in this process is
  // seen.
  test_support::reset_runtime();
}

ShellPc::~ShellPc() {
  try {
    // A failure while closing is swallowed so that the resets below still run and the destructor
    // never throws.
    rt::close_everything(0);
  } catch (...) {
  }
  test_support::reset_runtime();
  common::reset_edition();
}

// A procedure that returns gives kReturned; ProgramEnd closes everything with its exit code;
// running out of typed keys gives kInputExhausted and closes nothing, so the screen and variables
// stay for the checks. Any other exception passes to the test.
test_support::RunResult ShellPc::run(const std::function<void()>& procedure) {
  try {
    procedure();
    return {test_support::Ending::kReturned, 0};
  } catch (const rt::ProgramEnd& end) {
    return {test_support::Ending::kProgramEnd, rt::close_everything(end.exit_code)};
  } catch (const pc::InputExhausted&) {
    return {test_support::Ending::kInputExhausted, 0};
  }
}

test_support::RunResult ShellPc::run_program() {
  return run([] {
    shell::ERRORSYS();
    shell::CATSHELL();
  });
}

std::string ShellPc::row_bytes(int row) const {
  std::string s;
  // All 80 columns are read as raw bytes, and row_text converts them from code page 437 to UTF-8.
  for (int c = 0; c < 80; ++c) s += char(pc::the().video().char_at(row, c));
  return s;
}

std::string ShellPc::row_text(int row) const { return pc::cp437::to_utf8(row_bytes(row)); }

uint8_t ShellPc::attr(int row, int col) const { return pc::the().video().attr_at(row, col); }

std::string ShellPc::read(const std::string& relative) const {
  std::ifstream in(host(relative), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void ShellPc::write_catalogue(const std::string& relative, const std::vector<Entry>& rows) const {
  const std::vector<rt::dbf::FieldSpec> fields = {
      {"NAME", 'C', 30, 0},    {"VENDOR", 'C', 30, 0}, {"TYPE", 'C', 18, 0},       {"CATNAME", 'C', 8, 0},
      {"DISKNUM", 'N', 3, 0},  {"RELDATE", 'D', 8, 0}, {"ADDDATE", 'D', 8, 0},     {"DESCRIPTIO", 'M', 10, 0},
      {"ADVERT", 'M', 10, 0},  {"GOODADDRES", 'C', 1, 0}, {"ADDRESS1", 'C', 30, 0}, {"ADDRESS2", 'C', 30, 0},
      {"ADDRESS3", 'C', 30, 0}, {"COUNTRY", 'C', 20, 0}, {"PHONES", 'C', 30, 0},   {"PRICE", 'C', 20, 0},
      {"FILESIZE", 'N', 8, 0},  {"LIBRARY", 'C', 8, 0}};
  // Work area 200 is used and the area selected before is restored, so tables a test has already
  // opened stay as they were.
  const int previous = rt::current_area_number();
  rt::select(200);
  rt::create_table(dos_path(relative), fields);
  rt::use(dos_path(relative), "FIXTURE");
  for (const Entry& e : rows) {
    rt::WorkArea& a = rt::current_area();
    // Each record starts blank, so RELDATE, ADDDATE, the address fields and the rest keep their
    // blank values, and ADVERT is written only when one is given.
    a.append_blank();
    a.replace("NAME", rt::Value::chr(e.name));
    a.replace("VENDOR", rt::Value::chr(e.vendor));
    a.replace("TYPE", rt::Value::chr(e.type));
    a.replace("CATNAME", rt::Value::chr(e.catname));
    a.replace("DISKNUM", rt::Value::number(e.disknum, 3, 0));
    a.replace("DESCRIPTIO", rt::Value::chr(e.description));
    if (!e.advert.empty()) a.replace("ADVERT", rt::Value::chr(e.advert));
  }
  rt::close_area();
  rt::select(previous);
}

void ShellPc::write_types(const std::string& relative, bool with_library) const {
  std::vector<rt::dbf::FieldSpec> fields = {{"TYPE", 'C', 18, 0}, {"DEFINITION", 'C', 60, 0}};
  if (with_library) fields.push_back({"LIBRARY", 'C', 8, 0});
  const int previous = rt::current_area_number();
  rt::select(200);
  rt::create_table(dos_path(relative), fields);
  rt::use(dos_path(relative), "FIXTURE");
  // Three types are written, each with a definition built from its name, and LIBRARY is set to
  // FONTS when asked for.
  const char* types[] = {"Sans serif", "Decorative", "Script"};
  for (const char* t : types) {
    rt::current_area().append_blank();
    rt::current_area().replace("TYPE", rt::Value::chr(t));
    rt::current_area().replace("DEFINITION", rt::Value::chr(std::string("Fonts of the kind ") + t));
    if (with_library) rt::current_area().replace("LIBRARY", rt::Value::chr("FONTS"));
  }
  rt::close_area();
  rt::select(previous);
}

ShellPc::Options placed(const std::string& program, const std::string& start, std::vector<std::string> env) {
  ShellPc::Options o;
  o.program = program;
  o.start = start;
  o.host_env = std::move(env);
  return o;
}

ShellPc::Options started_with(std::vector<std::string> args, bool colour_display) {
  ShellPc::Options o;
  o.args = std::move(args);
  o.colour = colour_display;
  return o;
}

void ShellPc::close_all() {
  // Unlike in the destructor, an exception from closing reaches the test here.
  rt::close_everything(0);
  test_support::reset_runtime();
}

std::vector<Entry> entries(const std::string& prefix, int n) {
  std::vector<Entry> out;
  // For i = 2 the entry is Font 2 by Vendor 2, Decorative, F2 on disk 2, with 80 dots after its
  // description and an advert; odd numbers are Script with no advert.
  for (int i = 1; i <= n; ++i) {
    Entry e;
    e.name = prefix + " " + std::to_string(i);
    e.vendor = "Vendor " + std::to_string(i % 3);
    e.type = i % 2 ? "Script" : "Decorative";
    e.catname = "F" + std::to_string(i);
    e.disknum = i;
    e.description = "Description of " + e.name + std::string(size_t(i * 40), '.');
    if (i % 2 == 0) e.advert = "More about " + e.name;
    out.push_back(e);
  }
  return out;
}

std::vector<std::string> stored_names(const std::string& bytes) {
  std::vector<std::string> names;
  // A file shorter than the 32-byte dBase header gives no names.
  if (bytes.size() < 32) return names;
  auto u16 = [&](size_t at) { return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8; };
  // The record count is the little-endian 32-bit value at bytes 4 to 7, the header length sits at
  // byte 8 and the record length at byte 10.
  const uint32_t count = uint32_t(uint8_t(bytes[4])) | uint32_t(uint8_t(bytes[5])) << 8 |
                         uint32_t(uint8_t(bytes[6])) << 16 | uint32_t(uint8_t(bytes[7])) << 24;
  const size_t header = u16(8), length = u16(10);
  // Reading stops at the count or at the first record that no longer fits, so a cut file gives
  // fewer names; each name is the 30 bytes after the record's deletion flag, with trailing spaces
  // removed.
  for (uint32_t r = 0; r < count && header + (r + 1) * length <= bytes.size(); ++r) {
    std::string name = bytes.substr(header + r * length + 1, 30);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    names.push_back(name);
  }
  return names;
}

bool run_killed_after(ShellPc& pc, catalogue::MergeStep step) {
  // Buffered output is flushed before fork so that the child does not write it a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // In the child, the hook ends the process with code 0 at the chosen step, and _exit skips
    // destructors and exit handlers, so no table or file is closed.
    catalogue::set_merge_hook([step](catalogue::MergeStep s) {
      if (s == step) _exit(0);
    });
    pc.run_program();
    // A run that never reached the step exits with code 2, which the parent reads as false.
    _exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The result is true only for a normal exit with code 0; a crash or any other code gives false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace shell_test
