/*
 * Finds the running program's absolute path and boots the small PC on a terminal console.
 * resolve_program_path follows the shell's search: a name holding a slash is taken relative to the
 * working directory, and a bare name is tried in each PATH directory in turn. boot_host must set
 * the default drives before boot reads its settings, then installs the signal handlers and makes
 * the console before choosing the video mode.
 */
#include "platform/host_program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "platform/host_defaults.h"
#include "platform/terminal/host_signals.h"
#include "platform/terminal/terminal_console.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

std::string current_directory() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  // When the working directory cannot be found, "/" is used as the base for relative paths.
  return ec ? std::string("/") : p.string();
}

std::string absolute_of(const std::string& path, const std::string& cwd) {
  fs::path p(path);
  if (p.is_relative()) p = fs::path(cwd) / p;
  std::string s = p.lexically_normal().string();
  // lexically_normal keeps a trailing slash ("/a/b/" stays "/a/b/"); it is dropped here, but "/"
  // alone is kept.
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string resolve_program_path(const char* argv0, const std::string& path_value, const std::string& cwd) {
  if (argv0 == nullptr || *argv0 == '\0') return "";
  const std::string name(argv0);
  if (name.find('/') != std::string::npos) return absolute_of(name, cwd);
  size_t start = 0;
  for (;;) {
    // Walks the entries between colons: "/bin::/usr/bin" gives "/bin", then "" (the current
    // directory, "."), then "/usr/bin"; the first regular executable file wins.
    const size_t colon = path_value.find(':', start);
    const std::string dir = path_value.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::string candidate = absolute_of((dir.empty() ? std::string(".") : dir) + "/" + name, cwd);
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // Not on the PATH (started by a parent that set argv[0] freely): take it as relative.
  return absolute_of(name, cwd);
}

std::string resolve_program_path(const char* argv0) {
  const char* path = std::getenv("PATH");
  // With PATH unset, this fixed list is searched instead.
  return resolve_program_path(argv0, path ? path : "/usr/local/bin:/usr/bin:/bin", current_directory());
}

PC& boot_host(const std::string& program_name, int argc, char** argv, int video_mode) {
  BootOptions options;
  options.host_program = resolve_program_path(argc > 0 ? argv[0] : nullptr);
  options.program_name = program_name;
  for (int i = 1; i < argc; ++i) options.args.emplace_back(argv[i]);
  // Before the PC reads its settings, so that it and every DOS tool it starts see the same drives.
  set_default_drives(program_folder_of(options));
  install_host_signals();
  std::unique_ptr<Console> console;
  try {
    // A terminal that cannot be used ends the process with its own exit code, naming the program
    // by its file name, or by `program_name` when its path is unknown.
    console = make_terminal_console();
  } catch (const TerminalUnusable& unusable) {
    // Nothing of the program has run yet: no file is opened or changed.
    const std::string name =
        options.host_program.empty() ? program_name : fs::path(options.host_program).filename().string();
    std::fprintf(stderr, "%s: %s\n", name.c_str(), unusable.what());
    std::exit(kTerminalUnusableExit);
  }
  // A requested mode of 3 or 7 is kept; any other value becomes 3 on a colour display and 7
  // otherwise.
  options.video_mode = video_mode == 3 || video_mode == 7 ? video_mode : (console->colour_display() ? 3 : 7);
  return boot(std::move(console), options);
}

}  // namespace pc
