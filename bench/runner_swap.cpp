// The command runner's write-out and read-back of the program's memory (600 KB of program, all
// of it above the resident part) through the memory file and through extended memory, against
// the same bytes written and read with plain host file I/O, and copied twice with memcpy:
// prints "ratio runner_swap_file <runner / plain files>" and "ratio runner_swap_xms <runner /
// memcpy>".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "runner/runner.h"
#include "tests/support/small_pc.h"

namespace {

test_support::SmallPc* g_pc = nullptr;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void boot(bool xms) {
  test_support::SmallPcOptions o{.settings = {"PC_PROGRAM_KB=600"}};
  if (xms) o.settings.push_back("PC_XMS_KB=2048");
  g_pc->boot(o);
  runner::reset();
}

double runner_round_trip() {
  const auto t0 = std::chrono::steady_clock::now();
  if (runner::swap_out_and_back("", 0) != 0) std::abort();
  return seconds_since(t0);
}

// The image's bytes through a host file in the same 64 512-byte pieces, written then read.
double plain_file(size_t bytes) {
  std::vector<uint8_t> memory(bytes, 0x5A);
  const std::string path = (g_pc->folder() / "PLAIN").string();
  const auto t0 = std::chrono::steady_clock::now();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (size_t at = 0; at < bytes; at += 64512)
    if (::write(fd, memory.data() + at, std::min<size_t>(64512, bytes - at)) < 0) std::abort();
  ::close(fd);
  fd = ::open(path.c_str(), O_RDONLY);
  for (size_t at = 0; at < bytes; at += 64512)
    if (::read(fd, memory.data() + at, std::min<size_t>(64512, bytes - at)) < 0) std::abort();
  ::close(fd);
  ::unlink(path.c_str());
  return seconds_since(t0);
}

double plain_copy(size_t bytes) {
  std::vector<uint8_t> memory(bytes, 0x5A), store(bytes, 0);
  const auto t0 = std::chrono::steady_clock::now();
  std::memcpy(store.data(), memory.data(), bytes);
  std::memcpy(memory.data(), store.data(), bytes);
  benchmark::DoNotOptimize(memory.data());
  return seconds_since(t0);
}

void BM_RunnerSwapFile(benchmark::State& state) {
  boot(false);
  for (auto _ : state) runner_round_trip();
}
BENCHMARK(BM_RunnerSwapFile)->Unit(benchmark::kMillisecond);

void BM_RunnerSwapXms(benchmark::State& state) {
  boot(true);
  for (auto _ : state) runner_round_trip();
}
BENCHMARK(BM_RunnerSwapXms)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  test_support::SmallPc small_pc("runnerbench_");
  g_pc = &small_pc;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Everything of the program above its start and the resident part.
  const size_t bytes = (600u * 64 - 0x10 - runner::kResidentParagraphs) * 16;
  double file = 1e9, plain = 1e9, xms = 1e9, copy = 1e9;
  boot(false);
  for (int i = 0; i < 20; ++i) file = std::min(file, runner_round_trip());
  if (runner::last_storage() != 'F') return 1;
  for (int i = 0; i < 20; ++i) plain = std::min(plain, plain_file(bytes));
  boot(true);
  for (int i = 0; i < 20; ++i) xms = std::min(xms, runner_round_trip());
  if (runner::last_storage() != 'X') return 1;
  for (int i = 0; i < 20; ++i) copy = std::min(copy, plain_copy(bytes));
  std::printf("image %.0f KB: memory file %.3f ms, plain files %.3f ms; xms %.3f ms, memcpy %.3f ms\n",
              double(bytes) / 1024, file * 1e3, plain * 1e3, xms * 1e3, copy * 1e3);
  std::printf("ratio runner_swap_file %.2f\n", file / plain);
  std::printf("ratio runner_swap_xms %.2f\n", xms / copy);
  return 0;
}
