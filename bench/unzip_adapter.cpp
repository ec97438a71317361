// The unzip adapter unpacking an archive of 2,000 small entries as the archive viewer runs it
// (through the command processor, output to NUL), against Info-ZIP's "unzip -o -q" unpacking
// the same archive into a folder of its own: "ratio unzip_adapter <adapter / Info-ZIP>", the
// best of five runs each, taken in turn.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/pc.h"
#include "tests/support/small_pc.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 2000;
constexpr int kRuns = 5;

double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Counts only the folder's own entries, subfolders included, and not what lies below them.
size_t files_in(const fs::path& folder) {
  return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

int main() {
  // Both tools must be on the PATH: zip builds the archive and unzip is the reference.
  if (std::system("command -v unzip >/dev/null 2>&1 && command -v zip >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "unzip_adapter: Info-ZIP's zip and unzip are needed\n");
    return 1;
  }
  test_support::SmallPc small_pc("unzipbench_");
  const fs::path root = small_pc.folder();
  // The command processor and the adapter, built beside this program, are placed in the small PC's
  // folder as DOS/COMMAND.COM and unzip.
  const fs::path build = fs::canonical("/proc/self/exe").parent_path();
  fs::create_directories(root / "DOS");
  fs::copy_file(build / "command", root / "DOS/COMMAND.COM");
  fs::copy_file(build / "unzip", root / "unzip");

  // 2,000 text files of 200 to 2,000 bytes, some in folders, packed with Info-ZIP's zip.
  const fs::path source = root / "SOURCE";
  // The fixed seed makes the same archive on every run. Sizes run from 200 to 1,999 bytes and may
  // be passed by the last word. Entry 13 goes to DIR3 as F0013.TXT.
  std::mt19937 random(11);
  for (int i = 0; i < kEntries; ++i) {
    const fs::path folder = source / ("DIR" + std::to_string(i % 10));
    fs::create_directories(folder);
    std::string text;
    const size_t size = 200 + random() % 1800;
    while (text.size() < size) text += "word" + std::to_string(random() % 1000) + (random() % 12 ? " " : "\r\n");
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.TXT", i);
    std::ofstream(folder / name, std::ios::binary) << text;
  }
  // Run from SOURCE, so names in the archive are relative (DIRn/Fnnnn.TXT); -X leaves out extra
  // file attributes.
  const std::string pack = "cd " + source.string() + " && zip -q -r -X " + (root / "BIG.ZIP").string() + " .";
  if (std::system(pack.c_str()) != 0) return 1;

  small_pc.boot();

  double adapter = 1e9, infozip = 1e9;
  size_t adapter_files = 0, infozip_files = 0;
  // Each run starts both tools on empty folders, and the two tools alternate, so they meet similar
  // file-cache states.
  for (int run = 0; run < kRuns; ++run) {
    const fs::path mine = root / "WORK", theirs = root / "REF";
    fs::remove_all(mine);
    fs::remove_all(theirs);
    fs::create_directories(mine);
    fs::create_directories(theirs);
    // C:\WORK is the root's WORK folder, so the adapter unpacks where files_in counts later.
    if (pc::the().dos().change_directory("C:\\WORK") != 0) return 1;
    int code = 0;
    // Timed through the command processor, including its handling of the >nul redirection, as the
    // archive viewer runs it.
    adapter = std::min(adapter, seconds_of([&] { code = pc::run_command("\\unzip \\BIG.ZIP -o >nul"); }));
    if (code != 0) {
      std::fprintf(stderr, "unzip_adapter: the adapter ended with %d\n", code);
      return 1;
    }
    const std::string reference = "cd " + theirs.string() + " && unzip -o -q " + (root / "BIG.ZIP").string();
    infozip = std::min(infozip, seconds_of([&] { code = std::system(reference.c_str()); }));
    if (code != 0) return 1;
    // The counts come from the last run only. The adapter's files are counted directly in WORK,
    // while Info-ZIP's are counted recursively through DIR0 to DIR9.
    adapter_files = files_in(mine);
    infozip_files = 0;
    for (const auto& e : fs::recursive_directory_iterator(theirs)) infozip_files += e.is_regular_file() ? 1 : 0;
  }
  if (adapter_files != size_t(kEntries) || infozip_files != size_t(kEntries)) {
    std::fprintf(stderr, "unzip_adapter: %zu and %zu files unpacked, %d expected\n", adapter_files, infozip_files,
                 kEntries);
    return 1;
  }
  std::printf("%d entries: adapter %.3f s, unzip -o -q %.3f s (best of %d)\n", kEntries, adapter, infozip, kRuns);
  std::printf("ratio unzip_adapter %.2f\n", adapter / infozip);
  return 0;
}
