// Child processes of the small PC: DOS load and execute (4B00h), the return code (4Dh), ending
// a running child (4Ch from a keyboard hook), and the run-command service on top of them.
//
// A child is a host executable found under its DOS name: a DOS tool of the small PC (which
// attaches to the same PC with boot_as_child) or any host program. It runs in the memory DOS
// has free, as DOS sees it: its environment block (a copy of the parent's) and its segment
// prefix are allocated from the chain, and it is refused with error 8 when the largest free
// block is smaller than what it needs. A DOS tool declares its need with PC_TOOL_NEED(kb) in
// its source (a marker in its program file, as a DOS program's header declares its memory);
// any other host program needs kHostProgramNeedKb.
//
// The child shares the small PC: the machine's memory (a shared mapping: what it writes into
// memory or the vector table is there afterwards), the drives and diskette images, the current
// drive and directories (changes come back). Its output (a pseudo-terminal) is written at the
// cursor through BIOS teletype in the program's current standard colour; keys typed while it
// runs go through the keyboard interrupt (INT 09h) in force, then to the child, so a hook such
// as the command runner's Ctrl+Alt+Ins handler sees them first. Its exit code is kept for 4Dh.
//
// Errors: 2 file not found, 3 path not found, 5 access denied (a directory, or no execute
// permission), 8 not enough memory, 11 invalid format (neither a host executable nor a script).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

class PC;

constexpr unsigned kHostProgramNeedKb = 64;

// 4B00h: runs the program at `dos_path` with `command_tail` (without its length byte and CR)
// and the environment at `env_segment` (0: a copy of the current program's). Returns the DOS
// error, 0 when the program ran (whatever its exit code).
int execute(PC& pc, const std::string& dos_path, const std::string& command_tail, uint16_t env_segment);
// Redirection of a child's standard input and output (host descriptors; -1: the console), as
// the command processor sets it up for "<", ">" and ">>". Standard error stays the console.
struct ChildIo {
  int input = -1;
  int output = -1;
};
int execute(PC& pc, const std::string& dos_path, const std::string& command_tail, uint16_t env_segment,
            const ChildIo& io);
// 4Dh: AL the last child's exit code, AH 0 (ended normally).
uint16_t last_return_code();
// 4Ch while a child runs (from an interrupt handler): the child is ended with `code`. False
// when no child runs.
bool terminate_child(int code);

// The memory a program file declares (PC_TOOL_NEED), in KB; kHostProgramNeedKb without one.
unsigned declared_need_kb(const std::string& host_path);

// The run-command service: starts the program named by COMSPEC in the program's environment
// with the tail "/c " + command + CR. Returns the child's exit code, or -1 when the command
// processor could not be started (missing, not enough memory ...).
int run_command(const std::string& dos_command_line);
using RunCommandHook = int (*)(const std::string& dos_command_line);
// Tests: routes run_command elsewhere (nullptr: the real service).
void set_run_command_hook(RunCommandHook hook);

// In a DOS tool: attaches this process to the small PC that started it (its memory, drives,
// current directories, segment prefix). False when it was not started by the small PC.
bool boot_as_child();
// In a DOS tool: attaches to the small PC that started it, or, started from a host shell,
// boots a small PC of its own on the same drives as the program's: a tool in a folder named
// DOS belongs to the collection around that folder (its diskette folders, drives and program
// directory are the program's). `argv0` is the tool's own path.
// A setting it cannot use (PC_FLOPPY_A naming a file) ends the tool at once with one line on
// standard error naming the setting, and exit code kBadSettingExitCode.
void boot_tool(const char* argv0);
constexpr int kBadSettingExitCode = 2;
// In a DOS tool: its command tail, from its segment prefix when the small PC started it,
// else its host arguments joined by blanks.
std::string tool_tail(int argc, char** argv);
// The blank-separated words of a command tail.
std::vector<std::string> tail_words(const std::string& tail);
// In a DOS tool: gives the current drive and directories back and exits with `code`.
[[noreturn]] void end_child(int code);

}  // namespace pc

// Declares the memory a DOS tool needs to be loaded, in KB.
// The marker sits in a section of its own, which the loader finds without reading the whole file.
#define PC_TOOL_NEED(kb)                                                                  \
  extern "C" __attribute__((used, section(".pc_tool_need"))) const char pc_tool_need_marker[] = \
      "\x01PC-TOOL-NEED:" #kb ";"
