#include "platform/dos/process.h"

namespace pc {

namespace {
RunCommandHook g_hook = nullptr;
}

void set_run_command_hook(RunCommandHook hook) { g_hook = hook; }

int run_command(const std::string& dos_command_line) { return g_hook ? g_hook(dos_command_line) : -1; }

}  // namespace pc
