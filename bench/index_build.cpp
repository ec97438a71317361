// INDEX ON "uppe(name)" over a generated 1,000,000-entry catalogue, against the least any
// index build must do: read the same .DBF once and std::sort the same key/record pairs.
// Prints "ratio index_build <build time / baseline time>".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/catalogue_generator.h"
#include "runtime/index/index.h"

namespace {

constexpr uint32_t kRecords = 1000000;
bench_support::TempPc* g_pc = nullptr;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Baseline: one sequential read of the table in 64 KB blocks, the upper-cased NAME of every
// record with its record number, sorted.
double baseline() {
  rt::use("BIG");
  const rt::dbf::Layout layout = rt::current_area().table()->layout();
  rt::close_area();
  const rt::dbf::Field& name = layout.fields[size_t(layout.field_index("NAME"))];
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::pair<std::string, uint32_t>> keys;
  keys.reserve(kRecords);
  const int fd = ::open(g_pc->host("BIG.DBF").c_str(), O_RDONLY);
  const size_t rl = layout.record_length;
  std::vector<uint8_t> block((65536 / rl) * rl);
  off_t at = layout.header_length;
  uint32_t recno = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n <= 0) break;
    at += n;
    for (size_t r = 0; r + rl <= size_t(n) && recno < kRecords; r += rl) {
      std::string k(reinterpret_cast<const char*>(block.data() + r + name.offset), name.width);
      for (char& c : k) c = char(std::toupper(static_cast<unsigned char>(c)));
      keys.emplace_back(std::move(k), ++recno);
    }
  }
  ::close(fd);
  std::sort(keys.begin(), keys.end());
  benchmark::DoNotOptimize(keys.data());
  return seconds_since(t0);
}

double index_build() {
  rt::use("BIG");
  const auto t0 = std::chrono::steady_clock::now();
  rt::index_on("uppe(name)", "NAME");
  const double t = seconds_since(t0);
  rt::close_area();
  return t;
}

void BM_Baseline(benchmark::State& state) {
  for (auto _ : state) baseline();
}
void BM_IndexOn(benchmark::State& state) {
  for (auto _ : state) index_build();
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_IndexOn)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  bench_support::TempPc pc;
  g_pc = &pc;
  bench_support::generate_catalogue("BIG", kRecords, false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double base = 1e9, build = 1e9;
  for (int i = 0; i < 3; ++i) {
    base = std::min(base, baseline());
    build = std::min(build, index_build());
  }
  std::printf("baseline (read + sort) %.3f s, INDEX ON %.3f s\n", base, build);
  std::printf("ratio index_build %.2f\n", build / base);
  return 0;
}
