#include "platform/pc.h"

#include <cstdlib>
#include <cstring>

#include "platform/dos/dos.h"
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

}  // namespace

PC::PC(std::unique_ptr<Console> console, const BootOptions& options)
    : options_(with_environment(options)),
      settings_(settings_of(options_)),
      machine_(options_.memory_fd),
      console_(std::move(console)) {
  if (is_child()) machine_.set_psp_segment(options_.child_psp);
  else video_.set_mode(options_.video_mode == 7 ? 7 : 3);
  dos_ = std::make_unique<Dos>(*this);
  // The same order in every process of the small PC: the far addresses agree.
  install_bios(*this);
  install_dos_services(*this);
  if (!is_child()) install_drivers(*this, settings_, drivers_);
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
