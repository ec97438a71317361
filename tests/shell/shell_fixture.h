// A small PC for whole-program scenarios: drive C: is a temporary folder, the program file
// and the start directory are chosen by the test (so that _GETARGV(0) and the start directory
// are what a user's start would give), keys are typed when the program waits, and small
// catalogues are written in code.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/pending_merge.h"
#include "tests/support/headless_program.h"
#include "tests/support/small_pc.h"

namespace shell_test {

struct Entry {
  std::string name, vendor, type, catname;
  int disknum = 0;
  std::string description, advert;
};

class ShellPc {
 public:
  struct Options {
    std::string program = "CAT/CATSHELL";  // the program file, below drive C:
    std::string start = "CAT";             // the start directory, below drive C:
    std::vector<std::string> args;
    bool colour = true;
    std::vector<std::string> host_env;     // more PC_* settings; "{DIR}" stands for drive C:'s folder
  };
  ShellPc() : ShellPc(Options{}) {}
  explicit ShellPc(const Options& options);
  ~ShellPc();
  ShellPc(const ShellPc&) = delete;
  ShellPc& operator=(const ShellPc&) = delete;

  void type(const std::string& text) { console_->type(text); }
  void press(std::string_view key) { console_->press(test_support::key_named(key)); }

  // Runs the program's start (ERRORSYS, then CATSHELL) until it ends or waits for a key
  // that is not there.
  test_support::RunResult run_program();
  // Ends the run as main does (every table and file closed in order) and resets the run-time,
  // so that the program can be started again on the same folder.
  void close_all();
  // Runs any procedure the same way.
  test_support::RunResult run(const std::function<void()>& procedure);

  std::string row_text(int row) const;
  std::string row_bytes(int row) const;
  uint8_t attr(int row, int col) const;

  // Host folder of drive C:, and files below it ("/" between folders).
  const std::filesystem::path& dir() const { return small_pc_.folder(); }
  std::filesystem::path host(const std::string& relative) const { return dir() / relative; }
  bool exists(const std::string& relative) const { return std::filesystem::exists(host(relative)); }
  std::string read(const std::string& relative) const;

  // Tables written through the run-time (relative host paths, no extension): a catalogue
  // with the catalogue's fields, a type table, or pending entries.
  void write_catalogue(const std::string& relative, const std::vector<Entry>& entries) const;
  void write_types(const std::string& relative, bool with_library = false) const;

 private:
  test_support::SmallPc small_pc_;
  test_support::ScriptedConsole* console_ = nullptr;
};

// Options with the program file and start directory placed (and more settings).
ShellPc::Options placed(const std::string& program, const std::string& start, std::vector<std::string> env = {});
// Options with an argument list and the kind of display.
ShellPc::Options started_with(std::vector<std::string> args, bool colour_display);

// Entries named PREFIX 1 .. PREFIX n with a description each.
std::vector<Entry> entries(const std::string& prefix, int n);

// The names of the catalogue's records in physical order, read from the .DBF bytes.
std::vector<std::string> stored_names(const std::string& dbf_bytes);

// Starts the program in a child process that dies, closing nothing, right after the start-up
// merge reaches `step`; true when it died there. This process is left as it was.
bool run_killed_after(ShellPc& pc, catalogue::MergeStep step);

}  // namespace shell_test
