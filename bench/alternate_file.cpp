// Writing a report through line output into the alternate file, as the listing by type does at
// 100,000 entries (about 34 MB in small pieces: CR LF, fields, blanks), against writing the
// same bytes to a host file in 64 KB blocks: prints "ratio alternate_file <line output / bulk>".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/catalogue_generator.h"
#include "runtime/expr/value.h"
#include "runtime/screen/line_output.h"

namespace {

constexpr int kEntries = 100000;
bench_support::TempPc* g_pc = nullptr;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One entry of the listing: its line of fields, then its description wrapped under a column.
void write_entry(int i) {
  rt::line_output({rt::Value::chr("FONT" + std::to_string(i) + std::string(22, ' ')),
                   rt::Value::chr("12/31/95"), rt::Value::number(i % 30, 3, 0), rt::Value::chr("FONTFILE")});
  for (int k = 0; k < 4; ++k)
    rt::line_output({rt::Value::chr(std::string(10, ' ')),
                     rt::Value::chr("A description of the font, wrapped in lines of some sixty letters")});
}

double line_output_to_file() {
  const auto t0 = std::chrono::steady_clock::now();
  rt::set_alternate_file("TYPELIST");
  rt::set_console(false);
  rt::set_alternate(true);
  for (int i = 0; i < kEntries; ++i) write_entry(i);
  rt::set_alternate(false);
  rt::set_alternate_file("");
  rt::set_console(true);
  return seconds_since(t0);
}

double bulk_write(const std::string& bytes) {
  const auto t0 = std::chrono::steady_clock::now();
  const int fd = ::open(g_pc->host("BULK.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (size_t at = 0; at < bytes.size(); at += 65536) {
    const size_t n = std::min<size_t>(65536, bytes.size() - at);
    if (::write(fd, bytes.data() + at, n) != ssize_t(n)) break;
  }
  ::close(fd);
  return seconds_since(t0);
}

void BM_LineOutputToAlternateFile(benchmark::State& state) {
  for (auto _ : state) line_output_to_file();
}
BENCHMARK(BM_LineOutputToAlternateFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  bench_support::TempPc pc;
  g_pc = &pc;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  double lines = 1e9, bulk = 1e9;
  for (int i = 0; i < 3; ++i) {
    lines = std::min(lines, line_output_to_file());
    const std::string bytes = bench_support::read_host(pc.host("TYPELIST.TXT"));
    bulk = std::min(bulk, bulk_write(bytes));
    if (i == 0) std::printf("alternate file %.1f MB\n", double(bytes.size()) / 1e6);
  }
  std::printf("line output to the alternate file %.3f s, the same bytes in bulk %.3f s\n", lines, bulk);
  std::printf("ratio alternate_file %.2f\n", lines / bulk);
  return 0;
}
