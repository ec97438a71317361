// The small PC under the program: machine memory, video, keyboard, console and DOS.
// There is one PC per process (`pc::the()`); tests make a fresh one with `pc::boot`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fat/diskettes.h"
#include "platform/machine/drivers.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory_blocks.h"
#include "platform/machine/settings.h"
#include "platform/machine/video.h"
#include "platform/terminal/console.h"

namespace pc {

class Dos;

struct BootOptions {
  // The program as started on the host (argv[0] resolved as typed or on PATH), and its arguments.
  std::string host_program;
  std::vector<std::string> args;
  // Its name as its memory block shows it, given by the program that boots ("catshell").
  std::string program_name;
  // The folder of the collection's own files (the DOS tools and the diskette folders lie
  // beside them); empty means the folder of host_program, or host_cwd without one.
  std::string program_folder;
  // Host environment to read the small PC's settings from (PC_* variables, COMSPEC); empty
  // means the process environment.
  std::vector<std::string> host_env;
  bool use_process_env = true;
  // Host directory that becomes the current DOS directory; empty means the process's.
  std::string host_cwd;
  int video_mode = 3;
  // A DOS tool started by the small PC: the parent's memory file and the tool's segment
  // prefix. Nothing of the machine is set up anew; drives come from the same settings.
  int memory_fd = -1;
  uint16_t child_psp = 0;
  // A DOS tool (a child, or started from a host shell): the output of programs it runs goes
  // to its own standard output, which is its screen.
  bool tool = false;
};

class PC {
 public:
  explicit PC(std::unique_ptr<Console> console, const BootOptions& options);
  ~PC();

  Machine& machine() { return machine_; }
  Interrupts& interrupts() { return interrupts_; }
  MemoryBlocks& memory() { return memory_; }
  Drivers& drivers() { return drivers_; }
  const MachineSettings& settings() const { return settings_; }
  bool is_child() const { return options_.memory_fd >= 0; }
  // The folder of the collection's own files, and the diskette settings read against it once
  // at boot (a DOS tool started by this PC is handed the same folders).
  const std::string& program_folder() const { return program_folder_; }
  const DisketteSettings& diskettes() const { return diskettes_; }

  // The attribute a child program's output is written in: the program's standard colour.
  uint8_t text_attribute() const { return text_attribute_; }
  void set_text_attribute(uint8_t attr) { text_attribute_ = attr; }
  // A key arriving as the hardware does it: the controller holds it (port 60h gives its scan
  // code; Ctrl+Alt+Ins holds Ctrl and Alt down meanwhile) and INT 09h runs through the vector
  // table. The BIOS's handler puts it into the keyboard buffer; a hook may take it first.
  void key_interrupt(uint16_t keystroke);
  uint16_t latched_keystroke() const { return latched_; }
  Video& video() { return video_; }
  Keyboard& keyboard() { return keyboard_; }
  Console& console() { return *console_; }
  Dos& dos() { return *dos_; }
  const BootOptions& options() const { return options_; }

  // INT 16h AH=01h: is a keystroke waiting? (shows the screen and reads the terminal first)
  bool key_ready();
  // INT 16h AH=00h: the next keystroke, waiting for it; timeout_ms < 0 waits without limit,
  // otherwise returns 0 when none came in time.
  uint16_t read_key(int timeout_ms = -1);
  // Drops every keystroke typed and not read yet: those the terminal holds, then the BIOS
  // keyboard buffer's.
  void discard_keys() {
    console_->discard_typed();
    keyboard_.flush();
  }
  // Shows the screen now.
  void refresh() { console_->present(video_); }
  void beep() { console_->beep(); }

  // Setting of the small PC from the host environment (PC_DRIVE_C, PC_PRINT ...), "" when unset.
  std::string setting(const std::string& name) const;

 private:
  // The steps of the boot that set up DOS: the drives, then the program's memory.
  void mount_drives();
  void load_program();

  BootOptions options_;
  MachineSettings settings_;
  std::string program_folder_;
  DisketteSettings diskettes_;
  Machine machine_;
  Video video_{machine_};
  Keyboard keyboard_{machine_};
  Interrupts interrupts_{machine_};
  MemoryBlocks memory_{machine_, 0x0100};
  Drivers drivers_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<Dos> dos_;
  uint8_t text_attribute_ = 0x07;
  uint16_t latched_ = 0;
};

// The folder of the collection's own files for these options: program_folder when given, else
// the folder of host_program, else host_cwd.
std::string program_folder_of(const BootOptions& options);

// The running PC. boot() replaces it (and returns it); shutdown() gives the terminal back.
PC& the();
bool booted();
PC& boot(std::unique_ptr<Console> console, const BootOptions& options);
void shutdown();

}  // namespace pc
