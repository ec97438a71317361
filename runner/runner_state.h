// The runner's state. The settings live for the program run; everything else is built afresh
// by each run. None of it lies in the program's data, which is written out during a run; what
// DOS and the drivers must address (transfer area, paths, request blocks, the expanded memory
// mapping) lies in the resident part of the small PC's memory, whose bytes are put back as
// they were when the run ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/regs.h"

namespace runner::detail {

// Offsets inside the resident part.
namespace at {
constexpr uint16_t kDoNothing = 0x0000;  // handlers placed at these far addresses
constexpr uint16_t kCriticalError = 0x0010;
constexpr uint16_t kKeyboard = 0x0020;
constexpr uint16_t kTransferArea = 0x0100;  // 43 bytes
constexpr uint16_t kMuxnote = 0x0130;
constexpr uint16_t kVectab = 0x0138;
constexpr uint16_t kRunsav = 0x0140;
constexpr uint16_t kMoveRequest = 0x0150;  // 16 bytes
constexpr uint16_t kExecBlock = 0x0160;    // 14 bytes
constexpr uint16_t kTail = 0x0170;         // length, 126 characters, CR
constexpr uint16_t kComspec = 0x0200;      // 80 bytes
constexpr uint16_t kPath = 0x0260;         // memory file path, 128 bytes
constexpr uint16_t kDirectory = 0x02E0;    // "\" and 64 characters
constexpr uint16_t kText = 0x0340;         // "$"-ended messages, 192 bytes
constexpr uint16_t kEmsMap = 0x0400;       // 256 bytes
constexpr uint16_t kHandleTable = 0x0500;  // 255 bytes
constexpr uint16_t kScreenPath = 0x0600;   // 80 bytes
constexpr uint16_t kBuffer = 0x0700;       // 1 KB for the screen file
constexpr uint16_t kMouseState = 0x0B00;   // 1 KB
}  // namespace at

enum Flag : uint16_t { kWasFree = 1, kWhole = 2, kTop = 4 };

struct Block {
  uint16_t mcb = 0, size = 0, owner = 0, flags = 0;
  uint16_t data() const { return uint16_t(mcb + 1); }
};

struct Region {
  uint16_t segment, paragraphs;
};

enum class Storage { kNone, kExtended, kExpanded, kFile };

struct State {
  // Settings.
  uint16_t restore_screen = 0, restore_directory = 0;
  bool ems_allowed = true;
  std::string comspec = "C:\\COMMAND.COM";
  std::string last_file = "C:\\";

  // Resident part.
  uint16_t home = 0, seg = 0;  // its home and where it is now
  std::vector<uint8_t> resident_bytes;

  // Per run.
  uint8_t dos_major = 0;
  std::array<uint32_t, 255> saved{};
  std::array<uint16_t, 256> flags{};
  uint8_t saved_mask = 0;
  bool mask_saved = false;
  bool altered = false;
  bool multiplex = false, listener = false, keeper = false;
  uint16_t busy_seg = 0, busy_off = 0;
  uint16_t dta_seg = 0, dta_off = 0;
  uint8_t mode = 3, columns = 80, page = 0;
  uint16_t cursor_pos = 0, cursor_shape = 0;
  int load_error = 0;
  uint8_t start_drive = 0;
  std::string start_dir;
  uint32_t psp_2e = 0;
  uint16_t handle_count = 0;
  uint32_t handle_table = 0;
  uint32_t prev09 = 0;

  // Memory image.
  std::vector<Block> blocks;
  bool stopped_at_other = false;
  uint16_t swap_start = 0, taken = 0, kept = 0, program_start = 0;
  uint32_t total = 0;
  bool move_resident = false, moved = false;
  Storage storage = Storage::kNone;
  Storage last_storage = Storage::kNone;
  uint32_t xms_entry = 0;
  uint16_t xms_handle = 0, xms_pos = 0;
  uint16_t ems_handle = 0, ems_frame = 0, ems_page = 0, ems_off = 0;
  int file_handle = -1;
  std::string file_path;
  char file_drive = 'C';
  bool file_written = false;

  // Screen slot 0.
  char screen_storage = 0;  // 'E', 'X', 'F', 0 nothing saved
  char last_screen_storage = 0;
  uint8_t screen_mode = 3, screen_page = 0, screen_rows = 25, screen_blink = 1;
  uint16_t screen_seg = 0xB800, screen_start = 0, screen_bytes = 4096;
  uint16_t screen_cursor_pos = 0, screen_cursor_shape = 0;
  bool mouse_saved = false;
  uint16_t screen_ems_handle = 0, screen_xms_handle = 0;
  std::string screen_file;
};

State& state();

// Services of the small PC as a real-mode program reaches them.
pc::Regs intr(int n, pc::Regs r);
inline pc::Regs dos(pc::Regs r) { return intr(0x21, r); }
// Writes an ASCIIZ text into the resident part at `off`.
void put_text(uint16_t off, const std::string& text);
std::string get_text(uint16_t seg, uint16_t off, size_t limit = 128);
// Writes text through DOS 09h.
void dos_print(const std::string& text);

// Memory image.
int scan();
void plan(uint16_t kilobytes);
std::vector<Region> image_regions();
bool overwritten(uint16_t paragraph);
int write_image(const std::string& directories);
void move_resident_down();
void free_memory();
void headers_back();
int read_image();  // 0, or a fatal code
void release_storage();

// Places the runner's handlers at the resident part's current address.
void place_handlers(uint16_t seg);
void remove_handlers(uint16_t seg);

// Screen slot 0.
int save_screen(const std::string& base, bool ems_allowed, bool xms_allowed);
int restore_screen();

// Extended and expanded memory drivers as the runner finds them.
bool xms_driver(uint32_t& entry);
bool ems_present();

// Memory file placement by the directory-list rules. With `generated_name` a directory gets a
// file named from the time of day and an existing file is refused; without, the entry must
// name a file, which may exist (the screen file). Returns 0 with the path in `path` and the file created
// (handle in `handle`), or a result code.
int place_file(const std::string& list, uint32_t paragraphs_needed, bool generated_name,
               std::string& path, int& handle);

}  // namespace runner::detail
