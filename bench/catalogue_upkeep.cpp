// The start-up upkeep of the lookup indexes over a generated 1,000,000-entry catalogue:
//   - the start-up check (are the seven indexes those of the tables as they are now?) against
//     rebuilding the seven indexes: "ratio index_check_vs_build <check / build>";
//   - the start-up merge of 1,000 pending entries with the six catalogue indexes kept up to
//     date against the same merge into the table alone (the indexes then left to a rebuild):
//     "ratio merge_index_upkeep <merge with indexes / merge alone>".
// Both merges run the whole merge (marker, append, syncs, deletion of the pending files). The
// indexes' pages reach the disk when the program ends (before their stamp is written): that
// commit is shown beside the ratio, outside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/catalogue_generator.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/cindex.h"
#include "catalogue/index_check.h"
#include "catalogue/pending_merge.h"
#include "runtime/files/dos_file.h"
#include "runtime/index/index.h"

namespace {

constexpr uint32_t kRecords = 1000000;
constexpr uint32_t kPending = 1000;
bench_support::TempPc* g_pc = nullptr;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The two tables open in their work areas, as the program holds them at start.
void open_tables() {
  rt::select(catalogue::kTypesArea);
  rt::use("DBTYPES", catalogue::kTypesAlias);
  rt::select(catalogue::kCatalogueArea);
  rt::use("TRUETYPE", catalogue::kCatalogueAlias);
}

double build() {
  const auto t0 = std::chrono::steady_clock::now();
  catalogue::CINDEX();
  const double t = seconds_since(t0);
  rt::close_indexes();
  return t;
}

double check(bool& usable) {
  const auto t0 = std::chrono::steady_clock::now();
  usable = catalogue::lookup_indexes_usable();
  return seconds_since(t0);
}

// A fresh copy of the pending entries, merged; true when the indexes were kept.
double merge(bool keep_indexes, bool& kept) {
  for (const char* ext : {".DBF", ".DBT"})
    std::filesystem::copy_file(g_pc->host(std::string("PENDING") + ext), g_pc->host(std::string("MORERECS") + ext),
                               std::filesystem::copy_options::overwrite_existing);
  const std::string catalogue = "C:\\TRUETYPE.DBF";
  const auto t0 = std::chrono::steady_clock::now();
  const catalogue::MergeReport r = catalogue::merge_pending_entries(catalogue, keep_indexes);
  const double t = seconds_since(t0);
  kept = r.indexes_kept;
  if (!r.merged) std::abort();
  return t;
}

void BM_StartupCheck(benchmark::State& state) {
  bool usable = false;
  for (auto _ : state) check(usable);
  if (!usable) state.SkipWithError("the indexes were not taken as usable");
}
BENCHMARK(BM_StartupCheck)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  bench_support::TempPc pc;
  g_pc = &pc;
  bench_support::generate_catalogue("TRUETYPE", kRecords, false);
  bench_support::generate_catalogue("PENDING", kPending, true, 7);
  rt::create_table("DBTYPES", {{"TYPE", 'C', 18, 0}, {"DEFINITION", 'C', 60, 0}});
  open_tables();

  double rebuild = 1e9;
  for (int i = 0; i < 2; ++i) rebuild = std::min(rebuild, build());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double checked = 1e9;
  bool usable = false;
  for (int i = 0; i < 20; ++i) checked = std::min(checked, check(usable));
  if (!usable) {
    std::printf("the start-up check did not take the indexes as usable\n");
    return 1;
  }

  // Merges with the indexes kept up to date first (each leaves them matching), then merges
  // into the table alone; the best of five of each.
  double with_indexes = 1e9, alone = 1e9;
  bool kept = false;
  for (int i = 0; i < 5; ++i) {
    with_indexes = std::min(with_indexes, merge(true, kept));
    if (!kept) {
      std::printf("the merge did not keep the indexes\n");
      return 1;
    }
  }
  for (int i = 0; i < 5; ++i) alone = std::min(alone, merge(false, kept));
  // What the upkeep leaves for the program's end: committing the index files' pages.
  const auto t0 = std::chrono::steady_clock::now();
  for (const catalogue::LookupIndex& index : catalogue::kCatalogueIndexes) {
    rt::DosFile f;
    if (f.open(std::string(index.file) + ".NTX", pc::OpenMode::kRead) == 0) f.commit();
  }
  const double commit = seconds_since(t0);

  std::printf("start-up check %.2f ms, rebuilding the seven indexes %.3f s\n", checked * 1e3, rebuild);
  std::printf("merge of %u entries: %.2f ms with the indexes kept up to date, %.2f ms into the table alone\n",
              kPending, with_indexes * 1e3, alone * 1e3);
  std::printf("committing the six index files at the program's end afterwards: %.2f ms\n", commit * 1e3);
  std::printf("ratio index_check_vs_build %.4f\n", checked / rebuild);
  std::printf("ratio merge_index_upkeep %.2f\n", with_indexes / alone);
  return 0;
}
