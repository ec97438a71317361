// Fuzz target: any bytes as a memory-variable file. Reading must never leave the input, and
// what is read must write back to a file that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/memvars/mem_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto entries = rt::mem::decode(bytes);
  const auto again = rt::mem::decode(rt::mem::encode(entries));
  if (again.size() != entries.size()) std::abort();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (again[i].name != entries[i].name || again[i].value.kind != entries[i].value.kind) std::abort();
    if (entries[i].value.is_char() && again[i].value.str != entries[i].value.str) std::abort();
  }
  if (size > 0) (void)rt::mem::skeleton_match(bytes.substr(0, size / 2), bytes.substr(size / 2));
  return 0;
}
