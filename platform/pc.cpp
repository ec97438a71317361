#include "platform/pc.h"

#include <cstdlib>
#include <cstring>

#include "platform/dos/dos.h"

extern char** environ;

namespace pc {

PC::PC(std::unique_ptr<Console> console, const BootOptions& options)
    : options_(options), console_(std::move(console)) {
  if (options_.use_process_env && options_.host_env.empty())
    for (char** e = environ; e && *e; ++e) options_.host_env.emplace_back(*e);
  video_.set_mode(options_.video_mode == 7 ? 7 : 3);
  dos_ = std::make_unique<Dos>(*this);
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
