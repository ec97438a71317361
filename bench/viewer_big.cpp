// The text viewer on a 1 GB file: time per key for Ctrl-PgDn, Ctrl-PgUp and PgDn, against
// the time of one 4096-byte read at the far end of the file, and the resident memory after
// all the moving about (it must not grow with the file).
//
// The file is sparse-ish: every 1 MB starts with 64 KB of CR LF text lines; the rest of each
// megabyte is a hole (zero bytes, no line end), so the file is made quickly and holds long
// runs without a CR as well as ordinary lines. The last megabyte is text to its end.
//
// Output, after Google Benchmark's own table:
//   us_per_key <key> <microseconds>
//   ratio <key> <key time / one 4 KB read>
//   rss_kb <VmRSS in kB>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/terminal/console.h"
#include "platform/dos/dos.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/pc.h"
#include "tests/support/small_pc.h"
#include "viewer/dispfile.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kFileSize = int64_t(1) << 30;
constexpr int64_t kStride = int64_t(1) << 20;
constexpr int64_t kTextPerStride = 64 << 10;
constexpr const char* kFileName = "BIG.TXT";

test_support::SmallPc* g_pc = nullptr;

std::string text_block(int64_t at, int64_t size) {
  std::string block;
  int64_t line = at / 61;
  while (int64_t(block.size()) < size) {
    std::string text = "line " + std::to_string(line++) + " of the big file, sparse-ish text";
    text.resize(59, '.');
    block += text + "\r\n";
  }
  block.resize(size_t(size));
  block[block.size() - 2] = '\r';  // every block ends with a complete line
  block[block.size() - 1] = '\n';
  return block;
}

void make_big_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, kFileSize) != 0) std::abort();
  for (int64_t at = 0; at < kFileSize; at += kStride) {
    const int64_t size = at + kStride >= kFileSize ? kStride : kTextPerStride;
    const std::string block = text_block(at, size);
    if (pwrite(fd, block.data(), block.size(), at) != ssize_t(block.size())) std::abort();
  }
  ::close(fd);
}

// Hands the viewer one key per benchmark iteration: an untimed setup key first when one is
// given, then the timed key; the time from handing it over to the viewer's next wait is the
// iteration's time. Esc ends the viewer when the benchmark has enough.
class FeedingConsole : public pc::Console {
 public:
  FeedingConsole(benchmark::State& state, uint16_t setup, uint16_t timed)
      : state_(state), setup_(setup), timed_(timed) {}
  void present(const pc::Video&) override {}
  bool colour_display() const override { return true; }
  void beep() override {}
  void shutdown() override {}

  bool pump(pc::Keyboard& keyboard, int) override {
    if (keyboard.has_key()) return true;
    if (timing_) {
      const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
      state_.SetIterationTime(seconds);
      total_seconds += seconds;
      ++keys;
      timing_ = false;
    }
    if (setup_ != 0 && !setup_done_) {
      if (!state_.KeepRunning()) return keyboard.push(pc::keys::kEsc);
      setup_done_ = true;
      return keyboard.push(setup_);
    }
    if (setup_ == 0 && !state_.KeepRunning()) return keyboard.push(pc::keys::kEsc);
    setup_done_ = false;
    timing_ = true;
    started_ = Clock::now();
    return keyboard.push(timed_);
  }

  double total_seconds = 0;
  long keys = 0;

 private:
  benchmark::State& state_;
  uint16_t setup_, timed_;
  bool setup_done_ = false;
  bool timing_ = false;
  Clock::time_point started_;
};

std::map<std::string, double> g_us_per_key;
double g_us_per_read = 0;

void boot(std::unique_ptr<pc::Console> console) { g_pc->boot({}, std::move(console)); }

void view_with_keys(benchmark::State& state, const std::string& name, uint16_t setup, uint16_t timed) {
  auto console = std::make_unique<FeedingConsole>(state, setup, timed);
  FeedingConsole* feeding = console.get();
  boot(std::move(console));
  const std::string result = viewer::show_text_file(kFileName);
  if (result != "\x1b") state.SkipWithError("the viewer did not end on Esc");
  if (feeding->keys > 0) g_us_per_key[name] = feeding->total_seconds * 1e6 / double(feeding->keys);
}

// The baseline: one 4096-byte read through DOS at the far end of the file, after a read at
// its start, as a viewer key that jumps across the file has to do at least.
void read_far_piece(benchmark::State& state) {
  boot(std::make_unique<FeedingConsole>(state, 0, 0));
  pc::Dos& dos = pc::the().dos();
  int handle = -1;
  if (dos.open(kFileName, pc::OpenMode::kRead, handle) != pc::err::kOk) {
    state.SkipWithError("cannot open the big file");
    return;
  }
  char buffer[4096];
  double total = 0;
  long reads = 0;
  bool far = false;
  for (auto _ : state) {
    far = !far;
    int64_t position = 0;
    size_t done = 0;
    const auto t0 = Clock::now();
    dos.seek(handle, far ? kFileSize - 4096 : 0, pc::Seek::kSet, position);
    dos.read(handle, buffer, sizeof buffer, done);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(buffer);
    state.SetIterationTime(seconds);
    total += seconds;
    ++reads;
  }
  dos.close(handle);
  g_us_per_read = total * 1e6 / double(reads);
}

long vm_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  test_support::SmallPc small_pc("viewer_big_");
  g_pc = &small_pc;
  make_big_file((small_pc.folder() / kFileName).string());

  using pc::keys::kCtrlPgDn;
  using pc::keys::kCtrlPgUp;
  using pc::keys::kPgDn;
  benchmark::RegisterBenchmark("read_4k_far", read_far_piece)->UseManualTime()->Iterations(2000);
  benchmark::RegisterBenchmark("CtrlPgDn", [](benchmark::State& s) { view_with_keys(s, "CtrlPgDn", kCtrlPgUp, kCtrlPgDn); })
      ->UseManualTime()->Iterations(500);
  benchmark::RegisterBenchmark("CtrlPgUp", [](benchmark::State& s) { view_with_keys(s, "CtrlPgUp", kCtrlPgDn, kCtrlPgUp); })
      ->UseManualTime()->Iterations(500);
  // 3000 pages of 24 lines run through about 70 blocks of text and the holes between them.
  benchmark::RegisterBenchmark("PgDn", [](benchmark::State& s) { view_with_keys(s, "PgDn", 0, kPgDn); })
      ->UseManualTime()->Iterations(3000);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  for (const auto& [key, us] : g_us_per_key) std::printf("us_per_key %s %.2f\n", key.c_str(), us);
  if (g_us_per_read > 0)
    for (const auto& [key, us] : g_us_per_key) std::printf("ratio %s %.2f\n", key.c_str(), us / g_us_per_read);
  std::printf("rss_kb %ld\n", vm_rss_kb());
  return 0;
}
