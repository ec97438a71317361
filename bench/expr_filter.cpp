// The free-text filter of the catalogue search, evaluated as a prepared expression over
// records held in memory by a stand-in field source, against the raw work it stands for:
// join the same twelve texts, upper-case them and search. Prints
// "ratio expr_filter <expression time / raw time>".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/errors/errors.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"

namespace {

constexpr int kRecords = 20000;
constexpr const char* kFilter =
    "text$uppe(name+vendor+phones+catname+address1+address2+address3+country+price+type+descriptio+advert)";

// The fields the filter joins, with the catalogue's widths; memo texts vary in length.
struct FieldShape {
  const char* name;
  int width;  // 0: a memo text
};
constexpr std::array<FieldShape, 12> kShapes = {{{"NAME", 30},
                                                 {"VENDOR", 30},
                                                 {"PHONES", 40},
                                                 {"CATNAME", 8},
                                                 {"ADDRESS1", 30},
                                                 {"ADDRESS2", 30},
                                                 {"ADDRESS3", 30},
                                                 {"COUNTRY", 20},
                                                 {"PRICE", 20},
                                                 {"TYPE", 18},
                                                 {"DESCRIPTIO", 0},
                                                 {"ADVERT", 0}}};

using Record = std::array<std::string, kShapes.size()>;

// Deterministic mixed-case words, padded to the field's width; memos of 100 to 600 bytes.
std::vector<Record> make_records() {
  static const char* const kWords[] = {"Arial", "Times", "sans", "Serif", "Bold", "font", "Shareware",
                                       "TrueType", "Deco", "Script", "Gothic", "Roman", "Ltd", "Inc"};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  std::vector<Record> records(kRecords);
  for (Record& r : records) {
    for (size_t f = 0; f < kShapes.size(); ++f) {
      size_t length = kShapes[f].width ? size_t(kShapes[f].width) : 100 + next() % 500;
      std::string text;
      while (text.size() < length) {
        text += kWords[next() % std::size(kWords)];
        text += ' ';
      }
      text.resize(length, ' ');
      if (kShapes[f].width && next() % 3 == 0) text.replace(text.size() / 2, text.size() / 2, text.size() / 2, ' ');
      r[f] = std::move(text);
    }
    if (next() % 100 == 0) r[10].replace(r[10].size() / 3, 7, "Bauhaus");
  }
  return records;
}

class MemoryFields : public rt::FieldSource {
 public:
  explicit MemoryFields(const std::vector<Record>& records) : records_(records) {}
  void go(size_t record) { current_ = record; }
  uint64_t layout_token() const override { return 1; }
  int field_index(std::string_view upper_name) const override {
    for (size_t f = 0; f < kShapes.size(); ++f)
      if (upper_name == kShapes[f].name) return int(f);
    return -1;
  }
  // As a table decodes a field: the record's bytes copied into the value.
  void field_value(int index, rt::Value& out) const override {
    const std::string& s = records_[current_][size_t(index)];
    out.kind = rt::Kind::kChar;
    out.str.assign(s);
  }
  bool alias_field(std::string_view, std::string_view, rt::Value&) const override { return false; }

 private:
  const std::vector<Record>& records_;
  size_t current_ = 0;
};

// A word that only about one record in a hundred holds, in its description.
const std::string kText = "BAUHAUS";

// Processor time of this process: the machine is shared, so wall time says little.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double raw_search(const std::vector<Record>& records, int& hits) {
  double t0 = cpu_seconds();
  std::string joined;
  hits = 0;
  for (const Record& r : records) {
    joined.clear();
    for (const std::string& s : r) joined += s;
    for (char& c : joined) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (joined.find(kText) != std::string::npos) ++hits;
  }
  return cpu_seconds() - t0;
}

double expr_search(const std::vector<Record>& records, MemoryFields& fields, const rt::Prepared& filter,
                   int& hits) {
  double t0 = cpu_seconds();
  hits = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    fields.go(i);
    rt::Value v = rt::evaluate(filter);
    if (v.logic) ++hits;
  }
  return cpu_seconds() - t0;
}

struct Setup {
  std::vector<Record> records = make_records();
  MemoryFields fields{records};
  rt::PreparedPtr filter;
  Setup() {
    rt::set_field_source(&fields);
    rt::declare_public("text");
    rt::set_var("text", rt::Value::chr(kText));
    filter = rt::prepare(kFilter);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_RawSearch(benchmark::State& state) {
  int hits = 0;
  for (auto _ : state) raw_search(setup().records, hits);
  benchmark::DoNotOptimize(hits);
}
void BM_FilterExpression(benchmark::State& state) {
  int hits = 0;
  for (auto _ : state) expr_search(setup().records, setup().fields, *setup().filter, hits);
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_RawSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterExpression)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Setup& s = setup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double raw = 1e9, expr = 1e9;
  int raw_hits = 0, expr_hits = 0;
  for (int i = 0; i < 7; ++i) {
    raw = std::min(raw, raw_search(s.records, raw_hits));
    expr = std::min(expr, expr_search(s.records, s.fields, *s.filter, expr_hits));
  }
  if (raw_hits != expr_hits) {
    std::printf("hits differ: raw %d, expression %d\n", raw_hits, expr_hits);
    return 1;
  }
  std::printf("%d records, %d hits: raw %.3f ms, expression %.3f ms\n", kRecords, raw_hits, raw * 1e3, expr * 1e3);
  std::printf("ratio expr_filter %.2f\n", expr / raw);
  return 0;
}
