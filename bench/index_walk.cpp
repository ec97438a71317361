// Walking a 1,000,000-entry catalogue through its "uppe(name)" index:
//  - SEEK of names taken from the catalogue, warm (the index has been used before): prints
//    "us_per_seek <microseconds>" for the SEEK command (index search and positioning on the
//    record), the index search alone, and "ratio index_seek <SEEK / in-memory binary search>"
//    against std::lower_bound over the same keys held sorted in memory;
//  - GO TOP then SKIP through every entry in index order against reading the .DBF
//    sequentially in 64 KB blocks: prints "ratio index_skip <skip time / sequential time>";
//  - the floor of that walk: the same records copied in index order straight from the file
//    (the index walked entry by entry, each record read from the .DBF where it lies), which
//    any implementation pays: prints "ratio index_skip_floor <skip time / floor time>".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/catalogue_generator.h"
#include "runtime/index/index.h"
#include "runtime/index/index_handle.h"

namespace {

constexpr uint32_t kRecords = 1000000;
constexpr size_t kSeeks = 200000;
bench_support::TempPc* g_pc = nullptr;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string upper_trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Search texts: the trimmed upper-case names of records spread over the table, shuffled.
std::vector<std::string> search_texts() {
  rt::WorkArea& a = rt::current_area();
  std::vector<std::string> out;
  const int name = a.field_index("NAME");
  for (size_t i = 0; i < kSeeks; ++i) {
    a.go_to(uint32_t((i * 7919u) % kRecords) + 1);
    out.push_back(upper_trimmed(a.get(name).str));
  }
  return out;
}

double seek_command(const std::vector<std::string>& texts, size_t& found) {
  rt::WorkArea& a = rt::current_area();
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& t : texts) {
    rt::seek(rt::Value::chr(t));
    found += a.found();
  }
  return seconds_since(t0) / double(texts.size());
}

double seek_index_only(const std::vector<std::string>& texts, size_t& found) {
  auto* index = dynamic_cast<rt::NtxIndex*>(rt::current_area().controlling());
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& t : texts) found += index->seek(t) != 0;
  return seconds_since(t0) / double(texts.size());
}

double seek_in_memory(const std::vector<std::string>& texts, size_t& found) {
  std::vector<std::string> keys;
  rt::WorkArea& a = rt::current_area();
  const int name = a.field_index("NAME");
  for (uint32_t r = 1; r <= kRecords; ++r) {
    a.go_to(r);
    keys.push_back(upper_trimmed(a.get(name).str));
  }
  std::sort(keys.begin(), keys.end());
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& t : texts) found += std::lower_bound(keys.begin(), keys.end(), t) != keys.end();
  return seconds_since(t0) / double(texts.size());
}

// The index alone: first entry, then next entry to the end, no record read.
double walk_index_only() {
  rt::use("BIG");
  rt::set_index({"NAME"});
  auto* index = dynamic_cast<rt::NtxIndex*>(rt::current_area().controlling());
  const auto t0 = std::chrono::steady_clock::now();
  uint64_t n = 0;
  for (uint32_t r = index->first(); r != 0; r = index->next(r)) ++n;
  const double t = seconds_since(t0);
  if (n != kRecords) std::fprintf(stderr, "walked %llu entries\n", static_cast<unsigned long long>(n));
  rt::close_area();
  return t;
}

double sequential_read() {
  rt::use("BIG");
  const rt::dbf::Layout layout = rt::current_area().table()->layout();
  rt::close_area();
  const auto t0 = std::chrono::steady_clock::now();
  const int fd = ::open(g_pc->host("BIG.DBF").c_str(), O_RDONLY);
  const size_t rl = layout.record_length;
  std::vector<uint8_t> block((65536 / rl) * rl);
  off_t at = layout.header_length;
  uint64_t sum = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n <= 0) break;
    at += n;
    for (size_t r = 0; r + rl <= size_t(n); r += rl) sum += block[r + 1];
  }
  ::close(fd);
  benchmark::DoNotOptimize(sum);
  return seconds_since(t0);
}

// The floor: walk the index and copy each record from the file where it lies, nothing else.
// The file is mapped, the cheapest way to reach a record anywhere in it (a read call per
// record costs about five times as much here).
double index_order_floor() {
  rt::use("BIG");
  rt::set_index({"NAME"});
  const rt::dbf::Layout layout = rt::current_area().table()->layout();
  auto* index = dynamic_cast<rt::NtxIndex*>(rt::current_area().controlling());
  const int fd = ::open(g_pc->host("BIG.DBF").c_str(), O_RDONLY);
  const size_t size = size_t(::lseek(fd, 0, SEEK_END));
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  const uint8_t* file = static_cast<const uint8_t*>(map);
  const size_t rl = layout.record_length;
  std::vector<uint8_t> record(rl);
  const auto t0 = std::chrono::steady_clock::now();
  uint64_t sum = 0, n = 0;
  for (uint32_t r = index->first(); r != 0; r = index->next(r)) {
    std::memcpy(record.data(), file + layout.header_length + uint64_t(r - 1) * rl, rl);
    benchmark::DoNotOptimize(record.data());
    sum += record[1];
    ++n;
  }
  const double t = seconds_since(t0);
  ::munmap(map, size);
  ::close(fd);
  if (n != kRecords) std::fprintf(stderr, "copied %llu records\n", static_cast<unsigned long long>(n));
  benchmark::DoNotOptimize(sum);
  rt::close_area();
  return t;
}

double skip_in_index_order() {
  rt::use("BIG");
  rt::set_index({"NAME"});
  rt::WorkArea& a = rt::current_area();
  const auto t0 = std::chrono::steady_clock::now();
  uint64_t sum = 0, n = 0;
  for (a.go_top(); !a.eof(); a.skip(1)) {
    sum += a.record()[1];
    ++n;
  }
  const double t = seconds_since(t0);
  if (n != kRecords) std::fprintf(stderr, "walked %llu entries\n", static_cast<unsigned long long>(n));
  benchmark::DoNotOptimize(sum);
  rt::close_area();
  return t;
}

void BM_SkipIndexOrder(benchmark::State& state) {
  for (auto _ : state) skip_in_index_order();
}
void BM_SequentialRead(benchmark::State& state) {
  for (auto _ : state) sequential_read();
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SkipIndexOrder)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  bench_support::TempPc pc;
  g_pc = &pc;
  bench_support::generate_catalogue("BIG", kRecords, false);
  rt::use("BIG");
  rt::index_on("uppe(name)", "NAME");
  rt::close_area();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  rt::use("BIG");
  rt::set_index({"NAME"});
  const std::vector<std::string> texts = search_texts();
  size_t found = 0;
  seek_command(texts, found);  // warm up
  double command = 1e9, index_only = 1e9;
  for (int i = 0; i < 3; ++i) {
    command = std::min(command, seek_command(texts, found));
    index_only = std::min(index_only, seek_index_only(texts, found));
  }
  const double memory = seek_in_memory(texts, found);
  rt::close_area();
  benchmark::DoNotOptimize(found);

  double skip = 1e9, sequential = 1e9, walk = 1e9, floor = 1e9;
  for (int i = 0; i < 2; ++i) {
    skip = std::min(skip, skip_in_index_order());
    floor = std::min(floor, index_order_floor());
    walk = std::min(walk, walk_index_only());
    sequential = std::min(sequential, sequential_read());
  }
  std::printf("SEEK %.2f us (index search alone %.2f us, in-memory binary search %.2f us)\n", command * 1e6,
              index_only * 1e6, memory * 1e6);
  std::printf("us_per_seek %.2f\n", command * 1e6);
  std::printf("ratio index_seek %.2f\n", command / memory);
  std::printf("SKIP through the index %.3f s, sequential read %.3f s\n", skip, sequential);
  std::printf("ratio index_skip %.2f\n", skip / sequential);
  std::printf("records copied in index order straight from the file %.3f s\n", floor);
  std::printf("ratio index_skip_floor %.2f\n", skip / floor);
  std::printf("index entries alone in key order %.3f s\n", walk);
  std::printf("ratio index_walk_entries %.2f\n", walk / sequential);
  return 0;
}
