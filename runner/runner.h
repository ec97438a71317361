// The command runner: runs a DOS command line through the command processor named by COMSPEC
// while most of the program's memory is written out (extended memory, expanded memory or a
// memory file) and handed to DOS; afterwards memory, interrupt vectors and, when asked, the
// screen and the current drive and directory are put back.
//
//   RUNSAVCL(directories, kilobytes, command)  the run; arguments told apart by their type:
//       a character argument 1 is the memory-file directory list (";"-separated), a numeric
//       one the kilobytes to free; a numeric argument 2 is the kilobytes (and wins), a
//       character one the command (argument 3 is then ignored); a character argument 3 is
//       the command. Kilobytes 0 frees as much as possible. Returns a result code (below).
//   SETRESTSCR(v), SETRESTDIR(v)  restore the screen / the drive and directory after a run
//       (number stored, logical as 1/0, anything else 0); return 0.
//   SETEMS(v)  expanded memory may be used (no argument or another type: on); returns 0.
//
// Result codes: the enum below, each meaning beside its value; besides them a DOS error of
// loading the command processor or of creating the memory file. When the memory cannot be
// brought back, the call does not return: "FATAL ERROR: " and the program ends with 2 or 9.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/expr/value.h"

namespace runner {

// Paragraphs the runner's resident part keeps out of the command's reach.
constexpr uint16_t kResidentParagraphs = 670;

enum Result : int {
  kRan = 0,                  // the command ran (what it did is not looked at)
  kNoCommandProcessor = 6,   // the command processor was not found
  kChainBroken = 7,          // the memory block chain is out of order
  kNoRoom = 10,              // no directory has room for the memory file
  kBadDrive = 11,            // a directory of the list names a drive that does not exist
  kWriteFailed = 12,         // writing the memory file failed
  kVectorRefused = 13,       // + 256 * n: vector n points into memory to be written out and may
                             // not be redirected
  kTooManyHandles = 14,      // more than 255 file handles
  kNoDirectory = 15,         // no usable directory for the memory file
  kFileExists = 16,          // the memory file's name is taken
  kTooManyBlocks = 18,       // more than 80 memory blocks
  kNoMemoryForLoad = 19,     // too little memory to load the command processor (DOS error 8)
  kScreenNotSaved = 20,      // the screen could not be saved
};

// Fatal codes the program ends with when the memory image cannot be read back.
constexpr int kFatalMemoryFile = 2;
constexpr int kFatalExpanded = 9;

// The run with decoded arguments: no directory list and no command are empty strings.
int run(const std::string& directories, uint16_t kilobytes, const std::string& command);

// The memory image of a run written out and read back, with nothing freed and nothing run
// (what a run spends on its storage): 0, a result code, or a fatal code.
int swap_out_and_back(const std::string& directories, uint16_t kilobytes);

// Where the resident part lives between runs (its home, low in the program's block: the
// program start, segment prefix + 10h, plus its own size).
uint16_t resident_home();

// Where the last memory file was made ("C:\" before the first), the base of the screen file.
std::string last_memory_file();
// Which storage held the last memory image: 'X' extended, 'E' expanded, 'F' file, 0 none.
char last_storage();
// Which storage held the last saved screen: 'X', 'E', 'F', 0 none.
char last_screen_storage();

// Settings back to their start values (a fresh program run).
void reset();

}  // namespace runner

double RUNSAVCL(const rt::Value& a1 = {}, const rt::Value& a2 = {}, const rt::Value& a3 = {});
double SETRESTSCR(const rt::Value& v = {});
double SETRESTDIR(const rt::Value& v = {});
double SETEMS(const rt::Value& v = {});
