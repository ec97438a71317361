// Stepping through a 1,000,000-entry catalogue with SKIP and reading a field of every record,
// against reading the same file sequentially in 64 KB blocks and decoding the same field.
// Prints "ratio tables_skip <skip time / raw time>" and the same without reading a field.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/catalogue_generator.h"

namespace {

constexpr uint32_t kRecords = 1000000;
bench_support::TempPc* g_pc = nullptr;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Raw sequential reading: 64 KB blocks, every record's DISKNUM decoded (or only touched).
double raw_read(bool decode, double& sum) {
  rt::use("BIG");
  const rt::dbf::Layout layout = rt::current_area().table()->layout();
  rt::close_area();
  const rt::dbf::Field& disknum = layout.fields[size_t(layout.field_index("DISKNUM"))];
  const auto t0 = std::chrono::steady_clock::now();
  const int fd = ::open(g_pc->host("BIG.DBF").c_str(), O_RDONLY);
  const size_t rl = layout.record_length;
  std::vector<uint8_t> block((65536 / rl) * rl);
  off_t at = layout.header_length;
  rt::Value v;
  for (;;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n <= 0) break;
    at += n;
    for (size_t r = 0; r + rl <= size_t(n); r += rl) {
      if (decode) {
        rt::dbf::decode(disknum, block.data() + r, rl, v);
        sum += v.num;
      } else {
        sum += block[r];
      }
    }
  }
  ::close(fd);
  return seconds_since(t0);
}

// The table layer: USE, GO TOP, then SKIP to the end, reading DISKNUM (or not).
double skip_read(bool decode, double& sum) {
  const auto t0 = std::chrono::steady_clock::now();
  rt::use("BIG");
  rt::WorkArea& a = rt::current_area();
  const int disknum = a.field_index("DISKNUM");
  rt::Value v;
  for (a.go_top(); !a.eof(); a.skip(1)) {
    if (decode) {
      a.get(disknum, v);
      sum += v.num;
    } else {
      sum += a.record()[0];
    }
  }
  rt::close_area();
  return seconds_since(t0);
}

double best_of(int runs, double (*f)(bool, double&), bool decode) {
  double best = 1e9, sum = 0;
  for (int i = 0; i < runs; ++i) best = std::min(best, f(decode, sum));
  benchmark::DoNotOptimize(sum);
  return best;
}

void BM_RawRead(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state) raw_read(true, sum);
  benchmark::DoNotOptimize(sum);
}
void BM_SkipAndRead(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state) skip_read(true, sum);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SkipAndRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  bench_support::TempPc pc;
  g_pc = &pc;
  bench_support::generate_catalogue("BIG", kRecords, false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double raw = best_of(5, raw_read, true);
  const double skip = best_of(5, skip_read, true);
  const double raw_touch = best_of(5, raw_read, false);
  const double skip_touch = best_of(5, skip_read, false);
  std::printf("raw read %.3f s, skip and read %.3f s (records only: %.3f s, %.3f s)\n", raw, skip, raw_touch,
              skip_touch);
  std::printf("ratio tables_skip %.2f\n", skip / raw);
  std::printf("ratio tables_skip_records_only %.2f\n", skip_touch / raw_touch);
  return 0;
}
