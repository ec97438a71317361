/*
 * Forwards each helper to the small PC's DOS and turns its status into 0 or -1, true or false, or
 * the empty text; drive letters map to numbers through one 26-letter table.
 */
#include "common/drives_and_directories.h"

#include "platform/dos/dos.h"
#include "platform/pc.h"

namespace dos {

namespace {
const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Position of the text's first character, upper-cased, in the drive letters (1 = A), 0 when none.
int letter_position(const std::string& text) {
  if (text.empty()) return 0;
  char c = text[0];
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  const auto at = kLetters.find(c);
  // For "d:" the 'D' is at index 3, so the result is 4; a digit or a blank gives 0.
  return at == std::string::npos ? 0 : int(at) + 1;
}
}  // namespace

int CD(const std::string& directory) { return pc::the().dos().change_directory(directory) == 0 ? 0 : -1; }

int MD(const std::string& directory) { return pc::the().dos().make_directory(directory) == 0 ? 0 : -1; }

bool is_directory(const std::string& path) {
  uint8_t attributes = 0;
  return pc::the().dos().get_attributes(path, attributes) == 0 && (attributes & pc::attr::kDirectory);
}

int CURDRIVE() { return pc::the().dos().current_drive(); }

void SETDRIVE(int drive) { pc::the().dos().set_current_drive(drive & 0xFF); }

std::string CURDRV() {
  const int drive = CURDRIVE();
  return drive >= 0 && drive < 26 ? kLetters.substr(size_t(drive), 1) + ":" : "";
}

bool SETDRV(const std::string& drive) {
  // A text without a drive letter gives position 0, so drive -1 goes to SETDRIVE, whose low byte
  // makes it 255.
  SETDRIVE(letter_position(drive) - 1);
  return true;
}

std::string CURDIR() {
  std::string dir;
  return pc::the().dos().current_directory(0, dir) == 0 ? dir : "";
}

std::string CURDIR(const std::string& drive) {
  if (drive.empty()) return CURDIR();
  const int number = letter_position(drive);
  if (number == 0) return "";
  std::string dir;
  // Here 1 means A and 0 the current drive, one more than CURDRIVE's numbering.
  return pc::the().dos().current_directory(number, dir) == 0 ? dir : "";
}

std::string _GETARGV(int n) {
  auto& pc = pc::the();
  if (n == 0) return pc.machine().program_path();
  const auto& args = pc.options().args;
  // Argument n sits at index n - 1, so n equal to the count still gives the last word.
  if (n < 0 || size_t(n) > args.size()) return "";
  return args[size_t(n) - 1];
}

}  // namespace dos
