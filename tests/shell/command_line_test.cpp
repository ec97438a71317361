// The built program's host options: --help and --version answer and exit before the program
// starts (no terminal needed, nothing written); DOS arguments are left to the program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/command_line.h"

namespace {

namespace fs = std::filesystem;

struct HostRun {
  int status = -1;
  std::string out;
};

// Runs the built program in an empty folder with no terminal; stderr goes with stdout.
HostRun run_catshell(const std::string& args, const fs::path& folder) {
  const std::string cmd = "cd '" + folder.string() + "' && TERM=dumb '" CAT_BINARY_DIR "/catshell' " + args +
                          " </dev/null 2>&1";
  HostRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(CommandLine, HelpAndVersionAnswerWithoutStartingTheProgram) {
  const fs::path folder = fs::temp_directory_path() / ("catshell-args-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  struct Case {
    const char* args;
    int status;
    std::string says;
  } const cases[] = {
      {"--help", 0, "Usage: catshell [/M]"},
      {"/M --help", 0, "make run"},
      {"--version", 0, "catshell 1.0"},
      {"--colour", 2, "unknown option --colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const HostRun r = run_catshell(c.args, folder);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(folder));  // no folder named after the option, no file touched
  }
  const HostRun help = run_catshell("--help", folder);
  for (const char* word : {"/M", "make test", "PC_DRIVE_", "PC_PRINT", "COMSPEC"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  fs::remove_all(folder);
}

TEST(CommandLine, DosArgumentsAreTheProgramsOwn) {
  for (const char* arg : {"/M", "/m", "/mono", "X", "-h"}) {
    char program[] = "catshell";
    std::string a = arg;
    char* argv[] = {program, a.data(), nullptr};
    EXPECT_FALSE(shell::host_option(2, argv, stdout, stderr).has_value()) << arg;
  }
}

}  // namespace
