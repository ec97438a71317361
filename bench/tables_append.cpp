// APPEND FROM a 100,000-entry catalogue with memo texts into an empty table of the same
// layout, against copying the table and memo files with 1 MB reads and writes.
// Prints "ratio tables_append <append time / copy time>".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/catalogue_generator.h"
#include "runtime/tables/record_copy.h"

namespace {

// The number of entries in the catalogue that both sides of the comparison read.
constexpr uint32_t kRecords = 100000;
// Set by main before any benchmark runs; copy_files dereferences it, so it must not be called
// earlier.
bench_support::TempPc* g_pc = nullptr;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Copies in 1 MB pieces until read returns 0 or an error, or a write falls short. A 2.5 MB file
// takes reads of 1 MB, 1 MB and 0.5 MB, then a fourth read that returns 0.
void copy_host(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n <= 0) break;
    if (::write(out, buf.data(), size_t(n)) != n) break;
  }
  ::close(in);
  ::close(out);
}

// Copies both the .DBF and the .DBT, so the baseline moves the same record and memo bytes that
// APPEND FROM reads, and times both copies together.
double copy_files() {
  const auto t0 = std::chrono::steady_clock::now();
  copy_host(g_pc->host("MORE.DBF"), g_pc->host("COPY.DBF"));
  copy_host(g_pc->host("MORE.DBT"), g_pc->host("COPY.DBT"));
  return seconds_since(t0);
}

double append_from() {
  // TARGET is created before the clock starts, so only USE, APPEND FROM and closing the area are
  // timed.
  rt::create_table("TARGET", bench_support::catalogue_fields());
  const auto t0 = std::chrono::steady_clock::now();
  rt::use("TARGET");
  rt::append_from("MORE");
  rt::close_area();
  return seconds_since(t0);
}

// Starting from 1e9 lets the first run always set the minimum; the fastest of the runs is kept.
double best_of(int runs, double (*f)()) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, f());
  return best;
}

void BM_CopyFiles(benchmark::State& state) {
  for (auto _ : state) copy_files();
}
void BM_AppendFrom(benchmark::State& state) {
  for (auto _ : state) append_from();
}
BENCHMARK(BM_CopyFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppendFrom)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  bench_support::TempPc pc;
  g_pc = &pc;
  // The catalogue is made once, before any timing, and both sides read this same MORE table.
  bench_support::generate_catalogue("MORE", kRecords, true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // These best-of-five timings are taken separately from Google Benchmark's table and are what the
  // ratio uses.
  const double copy = best_of(5, copy_files);
  const double append = best_of(5, append_from);
  std::printf("copy files %.3f s, append from %.3f s\n", copy, append);
  // Above 1 means APPEND FROM is slower than copying the files; for example, 0.60 s against 0.20 s
  // prints 3.00.
  std::printf("ratio tables_append %.2f\n", append / copy);
  return 0;
}
