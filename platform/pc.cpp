#include "platform/pc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/int21.h"
#include "platform/machine/bios.h"
#include "platform/machine/keys.h"

extern char** environ;

namespace pc {

namespace {

BootOptions with_environment(BootOptions options) {
  if (options.use_process_env && options.host_env.empty())
    for (char** e = environ; e && *e; ++e) options.host_env.emplace_back(*e);
  return options;
}

MachineSettings settings_of(const BootOptions& options) {
  return read_machine_settings([&options](const std::string& name) {
    const std::string key = name + "=";
    for (const auto& v : options.host_env)
      if (v.compare(0, key.size(), key) == 0) return v.substr(key.size());
    return std::string();
  });
}

DisketteSettings diskette_settings_of(const PC& pc) {
  DisketteSettings floppies;
  const std::string problem = read_diskette_settings([&pc](const std::string& name) { return pc.setting(name); },
                                                     pc.program_folder(), floppies);
  if (!problem.empty()) throw BadSetting(problem);
  return floppies;
}

std::string drive_setting(char letter) { return std::string("PC_DRIVE_") + letter; }

}  // namespace

PC::PC(std::unique_ptr<Console> console, const BootOptions& options)
    : options_(with_environment(options)),
      settings_(settings_of(options_)),
      machine_(options_.memory_fd),
      console_(std::move(console)) {
  if (is_child()) machine_.set_psp_segment(options_.child_psp);
  else video_.set_mode(options_.video_mode == 7 ? 7 : 3);
  program_folder_ = program_folder_of(options_);
  diskettes_ = diskette_settings_of(*this);
  dos_ = std::make_unique<Dos>(*this);
  mount_drives();
  dos_->start_in(options_.host_cwd);
  // A DOS tool started by the small PC finds its program's memory laid out already.
  if (!is_child()) load_program();
  // The same order in every process of the small PC: the far addresses agree.
  install_bios(*this);
  install_dos_services(*this);
  if (!is_child()) install_drivers(*this, settings_, drivers_);
}

void PC::mount_drives() {
  // C: is the host's root unless a setting says otherwise; other letters only when set.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string folder = setting(drive_setting(letter));
    if (folder.empty() && letter == 'C') folder = "/";
    if (!folder.empty()) dos_->mount_folder(letter - 'A', folder);
  }
  // A: and B: are diskette drives unless a setting makes them host folders.
  for (char letter : {'A', 'B'})
    if (setting(drive_setting(letter)).empty()) dos_->mount(letter - 'A', make_diskette_drive(letter - 'A', diskettes_));
}

void PC::load_program() {
  // Its folder as DOS names it: the DOS tools lie in the folder DOS there. COMSPEC names their
  // COMMAND.COM unless the user set one, and the DOS PATH reaches them and the program's folder.
  const bool has_program = !options_.host_program.empty();
  std::string folder = has_program ? dos_->dos_path_of_host(program_folder_) : "";
  auto in_folder = [](const std::string& dir, const std::string& name) {
    return dir.back() == '\\' ? dir + name : dir + "\\" + name;
  };
  const std::string tools = folder.empty() ? "C:\\DOS" : in_folder(folder, "DOS");
  std::string comspec = setting("COMSPEC");
  if (comspec.empty()) comspec = in_folder(tools, "COMMAND.COM");

  Machine::ProgramLoad program;
  program.name = names::upper(options_.program_name.substr(0, 8));
  program.path = has_program ? dos_->dos_path_of_host(options_.host_program) : "";
  for (const auto& a : options_.args) program.command_tail += " " + a;
  program.environment = {"COMSPEC=" + comspec, "PATH=" + tools + (folder.empty() ? "" : ";" + folder)};
  program.paragraphs = uint16_t(std::min(settings_.program_kb * 64, 0xFFFFu));
  // Its block holds its load image: the first bytes of its program file, as many as fit.
  if (std::FILE* f = has_program ? std::fopen(options_.host_program.c_str(), "rb") : nullptr) {
    program.image.resize(settings_.program_kb * 1024);
    program.image.resize(std::fread(program.image.data(), 1, program.image.size(), f));
    std::fclose(f);
  }
  machine_.load_program(program);
}

void PC::key_interrupt(uint16_t keystroke) {
  latched_ = keystroke;
  const bool hot_key = keystroke == keys::kCtrlAltIns;
  const uint8_t flags = keyboard_.shift_flags();
  if (hot_key) keyboard_.set_shift_flags(uint8_t(flags | 0x0C));
  interrupts_.latch_scan_code(hot_key ? 0x52 : uint8_t(keystroke >> 8));
  Regs r;
  interrupts_.interrupt(0x09, r);
  if (hot_key) keyboard_.set_shift_flags(flags);
  latched_ = 0;
}

PC::~PC() {
  if (console_) console_->shutdown();
}

std::string PC::setting(const std::string& name) const {
  const std::string key = name + "=";
  for (const auto& v : options_.host_env)
    if (v.compare(0, key.size(), key) == 0) return v.substr(key.size());
  return "";
}

bool PC::key_ready() {
  if (keyboard_.has_key()) return true;
  console_->present(video_);
  return console_->pump(keyboard_, 0);
}

uint16_t PC::read_key(int timeout_ms) {
  if (!keyboard_.has_key()) {
    console_->present(video_);
    if (!console_->pump(keyboard_, timeout_ms)) return 0;
  }
  return keyboard_.pop();
}

std::string program_folder_of(const BootOptions& options) {
  if (!options.program_folder.empty()) return options.program_folder;
  if (options.host_program.empty()) return options.host_cwd;
  std::error_code no_directory;  // the current directory gone: the path as given
  std::filesystem::path program = std::filesystem::absolute(options.host_program, no_directory);
  if (no_directory) program = options.host_program;
  const std::string path = program.lexically_normal().string();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

namespace {
std::unique_ptr<PC> g_pc;
}

PC& the() { return *g_pc; }
bool booted() { return g_pc != nullptr; }

PC& boot(std::unique_ptr<Console> console, const BootOptions& options) {
  g_pc.reset();
  g_pc = std::make_unique<PC>(std::move(console), options);
  return *g_pc;
}

void shutdown() {
  if (g_pc) g_pc->console().shutdown();
}

}  // namespace pc
