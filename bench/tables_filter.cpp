// The free-text search's filter over a catalogue of 1,000,000 entries with memo texts, against
// reading the same .DBF and .DBT bytes and searching the upper-cased text directly.
// The search text occurs nowhere, so both sides look at every record once (the not-found
// answer of the search, its costliest case). Prints "ratio tables_filter <filter / raw>".
// CAT_BENCH_RECORDS sets another number of entries.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/catalogue_generator.h"
#include "runtime/expr/variables.h"

namespace {

const char* kFilter =
    "text$uppe(name+vendor+phones+catname+address1+address2+address3+country+price+type+descriptio+advert)";
const char* kText = "QXZJ";

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Memo texts read from the .DBT through a 1 MB window that moves forward as the texts do.
class MemoReader {
 public:
  explicit MemoReader(int fd) : fd_(fd), window_(1 << 20) {}
  void append(uint32_t block, std::string& out) {
    if (block == 0) return;
    uint64_t at = uint64_t(block) * 512;
    for (;;) {
      if (at < start_ || at >= start_ + filled_) {
        const ssize_t n = ::pread(fd_, window_.data(), window_.size(), off_t(at));
        if (n <= 0) return;
        start_ = at;
        filled_ = size_t(n);
      }
      const uint8_t* p = window_.data() + (at - start_);
      const size_t room = filled_ - size_t(at - start_);
      const void* end = memchr(p, 0x1A, room);
      if (end) {
        out.append(reinterpret_cast<const char*>(p), size_t(static_cast<const uint8_t*>(end) - p));
        return;
      }
      out.append(reinterpret_cast<const char*>(p), room);
      at += room;
    }
  }

 private:
  int fd_;
  std::vector<uint8_t> window_;
  uint64_t start_ = 0;
  size_t filled_ = 0;
};

const auto kUpper = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(i >= 'a' && i <= 'z' ? i - 32 : i);
  return t;
}();

uint32_t memo_block(const uint8_t* field) {
  uint32_t n = 0;
  for (int i = 0; i < 10; ++i)
    if (field[i] >= '0' && field[i] <= '9') n = n * 10 + uint32_t(field[i] - '0');
  return n;
}

// Raw work: the record bytes in 64 KB blocks, the memo texts through the window, the twelve
// values joined in the filter's order, upper-cased, searched.
double raw_search(const bench_support::TempPc& pc, const rt::dbf::Layout& layout, long& hits) {
  const char* names[] = {"NAME", "VENDOR", "PHONES", "CATNAME", "ADDRESS1", "ADDRESS2",
                         "ADDRESS3", "COUNTRY", "PRICE", "TYPE", "DESCRIPTIO", "ADVERT"};
  std::vector<const rt::dbf::Field*> fields;
  for (const char* n : names) fields.push_back(&layout.fields[size_t(layout.field_index(n))]);
  const auto t0 = std::chrono::steady_clock::now();
  const int dbf = ::open(pc.host("BIG.DBF").c_str(), O_RDONLY);
  const int dbt = ::open(pc.host("BIG.DBT").c_str(), O_RDONLY);
  MemoReader memos(dbt);
  const size_t rl = layout.record_length;
  std::vector<uint8_t> block((65536 / rl) * rl);
  off_t at = layout.header_length;
  std::string text;
  const size_t needle = strlen(kText);
  for (;;) {
    const ssize_t n = ::pread(dbf, block.data(), block.size(), at);
    if (n <= 0) break;
    at += n;
    for (size_t r = 0; r + rl <= size_t(n); r += rl) {
      const uint8_t* rec = block.data() + r;
      text.clear();
      for (const rt::dbf::Field* f : fields) {
        if (f->type == 'M')
          memos.append(memo_block(rec + f->offset), text);
        else
          text.append(reinterpret_cast<const char*>(rec + f->offset), f->width);
      }
      for (char& c : text) c = char(kUpper[uint8_t(c)]);
      if (memmem(text.data(), text.size(), kText, needle)) ++hits;
    }
  }
  ::close(dbf);
  ::close(dbt);
  return seconds_since(t0);
}

// The table layer: the filter set on the catalogue, GO TOP finds the first entry that passes
// (none), as the free-text search does.
double filter_search(long& hits) {
  rt::set_var("TEXT", rt::Value::chr(kText));
  const auto t0 = std::chrono::steady_clock::now();
  rt::use("BIG");
  rt::WorkArea& a = rt::current_area();
  a.set_filter(kFilter);
  for (a.go_top(); !a.eof(); a.skip(1)) ++hits;
  const double s = seconds_since(t0);
  rt::close_area();
  return s;
}

}  // namespace

int main() {
  const char* env = std::getenv("CAT_BENCH_RECORDS");
  const uint32_t records = env ? uint32_t(std::strtoul(env, nullptr, 10)) : 1000000;
  bench_support::TempPc pc;
  bench_support::generate_catalogue("BIG", records, true);
  rt::use("BIG");
  const rt::dbf::Layout layout = rt::current_area().table()->layout();
  rt::close_area();

  long raw_hits = 0, filter_hits = 0;
  double raw = 1e9, filtered = 1e9;
  for (int run = 0; run < 2; ++run) {  // the better of two, so the file cache is warm for both
    raw_hits = filter_hits = 0;
    raw = std::min(raw, raw_search(pc, layout, raw_hits));
    filtered = std::min(filtered, filter_search(filter_hits));
  }
  if (raw_hits != filter_hits) std::fprintf(stderr, "hits differ: raw %ld, filter %ld\n", raw_hits, filter_hits);
  std::printf("free-text filter over %u entries: %.3f s, raw search %.3f s\n", records, filtered, raw);
  std::printf("ratio tables_filter %.2f\n", filtered / raw);
  return 0;
}
