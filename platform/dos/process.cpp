#include "platform/dos/process.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_state.h"
#include "platform/host_defaults.h"
#include "platform/host_program.h"
#include "platform/machine/keys.h"
#include "platform/machine/memory_map.h"
#include "platform/pc.h"
#include "platform/terminal/stdio_console.h"

extern char** environ;

namespace pc {

namespace {

RunCommandHook g_hook = nullptr;

struct ChildState {
  pid_t pid = -1;
  bool terminate = false;
  int terminate_code = 0;
  uint16_t return_code = 0;
};
ChildState& child() {
  static ChildState c;
  return c;
}

constexpr int kInvalidFormat = 11;
constexpr const char* kMemoryFdVar = "PC_MEMORY_FD";
constexpr const char* kPspVar = "PC_CHILD_PSP";

// The marker PC_TOOL_NEED leaves, followed by the kilobytes and ';'.
constexpr std::string_view kNeedMarker = "\x01PC-TOOL-NEED:";

bool host_executable_format(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  char head[4] = {};
  in.read(head, 4);
  if (in.gcount() >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return true;
  return in.gcount() >= 2 && head[0] == '#' && head[1] == '!';
}

// Bytes typed for the child: characters as they are; Enter as CR; extended keys have none.
std::string child_bytes(uint16_t keystroke) {
  const uint8_t ch = uint8_t(keystroke);
  if (ch == 0 || ch == 0xE0) return "";
  return std::string(1, char(ch));
}

void raw_child_modes(termios& t) {
  ::cfmakeraw(&t);
  // Keys go through at once without echo (a DOS program echoes what it reads); a line feed
  // written by a host program comes out as CR LF, as such programs expect of a terminal.
  t.c_lflag &= tcflag_t(~(ICANON | ECHO | ISIG | IEXTEN));
  t.c_iflag &= tcflag_t(~(IXON | ICRNL));
  t.c_oflag |= OPOST | ONLCR;
  t.c_cflag |= CREAD | CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

// Starts `host` as a session of its own on a new pseudo-terminal (its standard input, output
// and error, unless `io` sends input or output elsewhere), in `cwd`, with the memory file
// kept open across the start. A spawn (not a copy of this whole process) keeps the start cheap
// for a program with a large address space. Returns 0 or an errno value.
int spawn_on_terminal(const std::string& host, std::vector<std::string>& args, std::vector<std::string>& env,
                      const std::string& cwd, const ChildIo& io, int memory_fd, int& master, pid_t& pid) {
  termios modes{};
  raw_child_modes(modes);
  int slave = -1;
  char slave_name[128] = {};
  if (::openpty(&master, &slave, slave_name, &modes, nullptr) != 0) return errno;
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // A new session: opening the terminal by its name then makes it the controlling terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave_name, O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
  if (io.input >= 0) posix_spawn_file_actions_adddup2(&actions, io.input, STDIN_FILENO);
  if (io.output >= 0) posix_spawn_file_actions_adddup2(&actions, io.output, STDOUT_FILENO);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_USEVFORK);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The memory file is the one descriptor of this process the child inherits.
  ::fcntl(memory_fd, F_SETFD, 0);
  const int result = ::posix_spawn(&pid, host.c_str(), &actions, &attributes, argv.data(), envp.data());
  ::fcntl(memory_fd, F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(slave);
  if (result != 0) {
    ::close(master);
    master = -1;
  }
  return result;
}

// The number after the marker in `text`, when the marker and its closing ';' are there.
bool need_in(const std::string& text, unsigned& kb) {
  const size_t at = text.find(kNeedMarker);
  if (at == std::string::npos) return false;
  kb = 0;
  size_t i = at + kNeedMarker.size();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) kb = kb * 10 + unsigned(text[i] - '0');
  return i < text.size() && text[i] == ';';
}

// An ELF program: the contents of its section `wanted`, found through the section headers.
// False when the file is not a 64-bit ELF file or has no such section.
bool elf_section(int fd, const char* wanted, std::string& contents) {
  Elf64_Ehdr eh{};
  if (::pread(fd, &eh, sizeof eh, 0) != ssize_t(sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 ||
      eh.e_shstrndx >= eh.e_shnum || eh.e_shnum > 4096)
    return false;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  const ssize_t table_bytes = ssize_t(sections.size() * sizeof(Elf64_Shdr));
  if (::pread(fd, sections.data(), size_t(table_bytes), off_t(eh.e_shoff)) != table_bytes) return false;
  const Elf64_Shdr& names_header = sections[eh.e_shstrndx];
  if (names_header.sh_size > (1u << 20)) return false;
  std::string names(names_header.sh_size, '\0');
  if (::pread(fd, names.data(), names.size(), off_t(names_header.sh_offset)) != ssize_t(names.size())) return false;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= names.size() || std::strcmp(names.c_str() + section.sh_name, wanted) != 0) continue;
    if (section.sh_size > 4096) return false;
    contents.assign(section.sh_size, '\0');
    return ::pread(fd, contents.data(), contents.size(), off_t(section.sh_offset)) == ssize_t(contents.size());
  }
  return false;
}

}  // namespace

unsigned declared_need_kb(const std::string& host_path) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kHostProgramNeedKb;
  std::string text;
  unsigned kb = kHostProgramNeedKb;
  char head[4] = {};
  if (::pread(fd, head, 4, 0) == 4 && std::memcmp(head, ELFMAG, SELFMAG) == 0) {
    if (!elf_section(fd, ".pc_tool_need", text) || !need_in(text, kb)) kb = kHostProgramNeedKb;
  } else {
    // A script: small enough to read whole.
    char chunk[1 << 16];
    ssize_t n = 0;
    off_t at = 0;
    while (text.size() < (1u << 20) && (n = ::pread(fd, chunk, sizeof chunk, at)) > 0) {
      text.append(chunk, size_t(n));
      at += n;
    }
    if (!need_in(text, kb)) kb = kHostProgramNeedKb;
  }
  ::close(fd);
  return kb;
}

uint16_t last_return_code() { return child().return_code; }

bool terminate_child(int code) {
  ChildState& c = child();
  if (c.pid <= 0) return false;
  c.terminate = true;
  c.terminate_code = code & 0xFF;
  return true;
}

int execute(PC& pc, const std::string& dos_path, const std::string& command_tail, uint16_t env_segment) {
  return execute(pc, dos_path, command_tail, env_segment, ChildIo{});
}

namespace {

// The host file of the program `dos_path` names, when it is one this PC can start.
int find_program(Dos& dos, const std::string& dos_path, std::string& host) {
  if (int e = dos.host_path(dos_path, host)) return e;
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return errno == ENOTDIR ? err::kPathNotFound : err::kFileNotFound;
  if (S_ISDIR(st.st_mode) || ::access(host.c_str(), X_OK) != 0) return err::kAccessDenied;
  if (!host_executable_format(host)) return kInvalidFormat;
  return err::kOk;
}

// Memory as DOS gives it to a child: a copy of the environment (the parent's, or the one at
// `env_segment`) followed by the program's full path, then the largest free block for the
// program, which must hold what it declares it needs. Writes both and the child's segment
// prefix, whose segment comes back in `psp`.
int lay_out_child_memory(PC& pc, const std::string& host, const std::string& dos_path,
                         const std::string& command_tail, uint16_t env_segment, uint16_t& psp) {
  Machine& m = pc.machine();
  const uint16_t need = uint16_t(std::min(declared_need_kb(host) * 64u, 0xFFFFu));
  std::vector<std::string> environment = m.environment();
  if (env_segment != 0) {
    const uint16_t saved = m.peek16(m.psp_segment(), layout::psp::kEnvironment);
    m.poke16(m.psp_segment(), layout::psp::kEnvironment, env_segment);
    environment = m.environment();
    m.poke16(m.psp_segment(), layout::psp::kEnvironment, saved);
  }
  std::string canonical_path;
  if (pc.dos().canonical(dos_path, canonical_path) != 0) canonical_path = dos_path;
  size_t env_bytes = 3 + canonical_path.size() + 1;
  for (const auto& v : environment) env_bytes += v.size() + 1;
  const uint16_t env_paragraphs = uint16_t(env_bytes / 16 + 1);
  MemoryBlocks& blocks = pc.memory();
  uint16_t env = 0, largest = 0;
  if (blocks.allocate(env_paragraphs, m.psp_segment(), env, largest) != 0) return err::kInsufficientMemory;
  largest = blocks.largest_free();
  if (largest < need || blocks.allocate(largest, m.psp_segment(), psp, largest) != 0) {
    blocks.free(env);
    return err::kInsufficientMemory;
  }
  // Both blocks belong to the child.
  m.poke16(uint16_t(env - 1), 1, psp);
  m.poke16(uint16_t(psp - 1), 1, psp);
  m.write_environment(env, env_paragraphs, environment, canonical_path);
  m.write_psp(psp, m.psp_segment(), env, uint16_t(psp + m.peek16(uint16_t(psp - 1), 3)), command_tail);
  return err::kOk;
}

// The child's host environment: the small PC's settings, the diskette folders as this PC read
// them (so that the child finds the same disks), its attachment to this PC's memory.
std::vector<std::string> child_host_environment(PC& pc, uint16_t psp) {
  std::vector<std::string> env = pc.options().host_env;
  if (!pc.options().use_process_env || env.empty())
    for (char** e = environ; e && *e; ++e)
      if (std::strncmp(*e, "PC_", 3) != 0) env.emplace_back(*e);
  // This process's own attachment (when it is a DOS tool itself) is not the child's.
  env.erase(std::remove_if(env.begin(), env.end(),
                           [](const std::string& v) {
                             return v.rfind(std::string(kMemoryFdVar) + "=", 0) == 0 ||
                                    v.rfind(std::string(kPspVar) + "=", 0) == 0;
                           }),
            env.end());
  for (int d = 0; d < 2; ++d) {
    const std::string name = std::string("PC_FLOPPY_") + char('A' + d);
    const std::string& folder = pc.diskettes().folder[d];
    if (pc.setting(name).empty() && !folder.empty()) env.push_back(name + "=" + folder);
  }
  char psp_text[8];
  std::snprintf(psp_text, sizeof psp_text, "%04X", psp);
  env.push_back(std::string(kMemoryFdVar) + "=" + std::to_string(pc.machine().memory_fd()));
  env.push_back(std::string(kPspVar) + "=" + psp_text);
  return env;
}

// What the child writes: on the screen through the BIOS teletype in the program's colour, or,
// for a DOS tool, on its own standard output.
void show_child_output(PC& pc, const char* bytes, ssize_t n) {
  if (n <= 0) return;
  if (pc.options().tool) {
    std::fwrite(bytes, 1, size_t(n), stdout);
    std::fflush(stdout);
    return;
  }
  for (ssize_t i = 0; i < n; ++i) pc.video().tty(uint8_t(bytes[i]), pc.text_attribute());
}

// Keys typed meanwhile: each through the keyboard interrupt in force (a hook may take it),
// then what is left to the child's terminal.
void pass_keys_to_child(PC& pc, int master, int keys_fd) {
  std::vector<uint16_t> typed;
  try {
    pc.console().pump(pc.keyboard(), keys_fd >= 0 ? 0 : 10);
  } catch (const InputExhausted&) {
    // A test's console with nothing more to type: the child runs on without keys.
  }
  while (pc.keyboard().has_key()) typed.push_back(pc.keyboard().pop());
  for (uint16_t k : typed) pc.key_interrupt(k);
  std::string bytes;
  while (pc.keyboard().has_key()) bytes += child_bytes(pc.keyboard().pop());
  // A child that has closed its terminal (it is ending) cannot take them: they are dropped, as
  // keys typed to a program that has ended.
  if (!bytes.empty() && ::write(master, bytes.data(), bytes.size()) < 0) return;
}

// Attends the child until it ends: its output to the screen, the user's keys to it, and a
// termination asked for meanwhile (terminate_child). Returns its wait status.
int attend_child(PC& pc, pid_t pid, int master) {
  ChildState& c = child();
  int status = 0;
  char buffer[4096];
  // The loop sleeps until the child writes, ends, or the user types; the child's end wakes it
  // through a process descriptor (or, where there is none, within the poll's time limit).
  const int ended_fd = int(::syscall(SYS_pidfd_open, pid, 0));
  // A console without a descriptor to wait on paces the loop itself with a timed wait for keys.
  const int keys_fd = pc.console().input_fd();
  const int wait_ms = keys_fd >= 0 && ended_fd >= 0 ? 100 : 10;
  bool output_open = true;
  for (;;) {
    pass_keys_to_child(pc, master, keys_fd);
    if (c.terminate) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    pollfd p[3] = {{output_open ? master : -1, POLLIN, 0}, {ended_fd, POLLIN, 0}, {keys_fd, POLLIN, 0}};
    if (::poll(p, 3, wait_ms) <= 0) continue;
    if (p[0].revents & POLLIN) {
      show_child_output(pc, buffer, ::read(master, buffer, sizeof buffer));
      pc.refresh();
    } else if (p[0].revents & (POLLHUP | POLLERR)) {
      output_open = false;  // nothing holds the terminal's other side any more
    }
  }
  if (ended_fd >= 0) ::close(ended_fd);
  // What it wrote last.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    show_child_output(pc, buffer, n);
  }
  return status;
}

// The return code DOS keeps for the ended child (4Dh).
uint16_t return_code_of(const ChildState& c, int status) {
  if (c.terminate) return uint16_t(c.terminate_code);
  if (WIFEXITED(status)) return uint16_t(WEXITSTATUS(status));
  return 0xFF;  // it crashed: ended, with a code that says it failed
}

}  // namespace

int execute(PC& pc, const std::string& dos_path, const std::string& command_tail, uint16_t env_segment,
            const ChildIo& io) {
  Machine& m = pc.machine();
  std::string host;
  if (int e = find_program(pc.dos(), dos_path, host)) return e;
  uint16_t psp = 0;
  if (int e = lay_out_child_memory(pc, host, dos_path, command_tail, env_segment, psp)) return e;
  publish_dos_state(pc);

  std::vector<std::string> env = child_host_environment(pc, psp);
  std::string cwd;
  if (pc.dos().host_path(".", cwd) != 0) cwd.clear();
  std::vector<std::string> args = {host};
  for (std::string& word : tail_words(command_tail)) args.push_back(std::move(word));
  std::fflush(nullptr);
  int master = -1;
  pid_t pid = -1;
  if (const int spawn_error = spawn_on_terminal(host, args, env, cwd, io, m.memory_fd(), master, pid)) {
    pc.memory().free_owned_by(psp);
    return spawn_error == ENOMEM || spawn_error == EAGAIN ? err::kInsufficientMemory : err::kAccessDenied;
  }

  ChildState& c = child();
  c.pid = pid;
  c.terminate = false;
  const uint16_t parent = m.psp_segment();
  m.set_psp_segment(psp);
  const int status = attend_child(pc, pid, master);
  ::close(master);
  c.return_code = return_code_of(c, status);
  c.pid = -1;
  c.terminate = false;
  m.set_psp_segment(parent);
  pc.memory().free_owned_by(psp);
  adopt_dos_state(pc);
  pc.refresh();
  return 0;
}

void set_run_command_hook(RunCommandHook hook) { g_hook = hook; }

int run_command(const std::string& dos_command_line) {
  if (g_hook) return g_hook(dos_command_line);
  PC& pc = the();
  std::string comspec = pc.machine().getenv("COMSPEC");
  if (comspec.empty()) comspec = "C:\\COMMAND.COM";
  const std::string tail = "/c " + dos_command_line.substr(0, 121);
  if (execute(pc, comspec, tail, 0) != 0) return -1;
  return last_return_code() & 0xFF;
}

bool boot_as_child() {
  const char* fd_text = std::getenv(kMemoryFdVar);
  const char* psp_text = std::getenv(kPspVar);
  if (!fd_text || !psp_text) return false;
  BootOptions options;
  options.memory_fd = std::atoi(fd_text);
  options.child_psp = uint16_t(std::strtoul(psp_text, nullptr, 16));
  options.tool = true;
  ::fcntl(options.memory_fd, F_SETFD, FD_CLOEXEC);
  boot(make_stdio_console(), options);
  adopt_dos_state(the());
  // DOS gave the program the largest block; like any program that runs others it keeps only
  // what it declares it needs, so that what it starts finds memory.
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = 0;
    uint16_t largest = 0;
    const unsigned need = std::max(declared_need_kb(self) * 64u, 0x20u);
    the().memory().resize(options.child_psp, uint16_t(std::min(need, 0xFFFFu)), largest);
  }
  return true;
}

namespace {

// The tool's name as the user typed it, without its folder: "FORMAT.COM", "unzip".
std::string tool_name(const char* argv0) {
  const std::string path = argv0 && *argv0 ? argv0 : "tool";
  return path.substr(path.rfind('/') + 1);
}

// The folder of the collection a tool started from a host shell serves: the folder around
// the collection's DOS folder when the tool lies there, else the tool's own folder.
std::string collection_folder_of_tool(const std::string& tool) {
  const size_t slash = tool.rfind('/');
  if (slash == std::string::npos) return ".";
  const std::string folder = tool.substr(0, slash == 0 ? 1 : slash);
  const size_t up = folder.rfind('/');
  if (up == std::string::npos || names::upper(folder.substr(up + 1)) != "DOS") return folder;
  return folder.substr(0, up == 0 ? 1 : up);
}

void boot_tool_on_host(const char* argv0) {
  BootOptions options;
  options.host_program = resolve_program_path(argv0);
  const std::string name = tool_name(argv0);
  options.program_name = name.substr(0, name.find('.'));
  // The drives and diskettes are those of the collection the tool belongs to: its CDROM
  // folder as Z: ...
  options.program_folder = collection_folder_of_tool(options.host_program);
  set_default_drives(options.program_folder);
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd)) options.host_cwd = cwd;
  options.tool = true;
  boot(make_stdio_console(), options);
}

}  // namespace

void boot_tool(const char* argv0) {
  try {
    if (boot_as_child()) return;
    boot_tool_on_host(argv0);
  } catch (const BadSetting& bad) {
    // A setting the small PC cannot use: nothing was done; one line naming the setting, and
    // the exit code the program ends with in that case.
    std::fprintf(stderr, "%s: %s\n", tool_name(argv0).c_str(), bad.what());
    std::fflush(nullptr);
    std::_Exit(kBadSettingExitCode);
  }
}

std::vector<std::string> tail_words(const std::string& tail) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = tail.find_first_not_of(" \t", at)) != std::string::npos) {
    const size_t end = tail.find_first_of(" \t", at);
    words.push_back(tail.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  return words;
}

std::string tool_tail(int argc, char** argv) {
  if (booted() && the().is_child()) return the().machine().command_tail();
  std::string tail;
  for (int i = 1; i < argc; ++i) tail += std::string(" ") + argv[i];
  return tail;
}

void end_child(int code) {
  if (booted()) publish_dos_state(the());
  std::fflush(nullptr);
  std::_Exit(code & 0xFF);
}

}  // namespace pc
