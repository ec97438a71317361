// Large synthetic catalogues for benchmarks: a table with the catalogue's record layout
// (TRUETYPE: NAME, VENDOR, ..., DESCRIPTIO and ADVERT memo texts), filled deterministically,
// on a small PC booted on a temporary folder.
//
//   bench_support::TempPc pc;                          // C: is a fresh temporary folder
//   bench_support::generate_catalogue("BIG", 1000000);  // writes BIG.DBF (and BIG.DBT)
//   rt::use("BIG");
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/headless_console.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/tables/dbf_format.h"
#include "runtime/files/file_ops.h"
#include "runtime/tables/table.h"
#include "runtime/tables/workarea.h"
#include "tests/support/small_pc.h"

namespace bench_support {

// The bytes of a host file ("" when it cannot be read).
inline std::string read_host(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// The catalogue's fields with the widths of the delivered table.
inline const std::vector<rt::dbf::FieldSpec>& catalogue_fields() {
  static const std::vector<rt::dbf::FieldSpec> fields = {
      {"NAME", 'C', 30, 0},     {"VENDOR", 'C', 30, 0},   {"GOODADDRES", 'C', 1, 0}, {"ADDRESS1", 'C', 30, 0},
      {"ADDRESS2", 'C', 30, 0}, {"ADDRESS3", 'C', 30, 0}, {"COUNTRY", 'C', 20, 0},   {"PHONES", 'C', 40, 0},
      {"PRICE", 'C', 20, 0},    {"TYPE", 'C', 18, 0},     {"CATNAME", 'C', 8, 0},    {"DISKNUM", 'N', 3, 0},
      {"FILESIZE", 'N', 8, 0},  {"RELDATE", 'D', 8, 0},   {"ADDDATE", 'D', 8, 0},    {"DESCRIPTIO", 'M', 10, 0},
      {"ADVERT", 'M', 10, 0}};
  return fields;
}

// A small PC whose drive C: is a fresh temporary folder, with the run-time started; the folder
// is removed at the end.
class TempPc {
 public:
  // `console` lets a benchmark feed keys to the program it drives.
  explicit TempPc(std::unique_ptr<pc::HeadlessConsole> console = std::make_unique<pc::HeadlessConsole>())
      : small_pc_("catbench_") {
    small_pc_.boot({}, std::move(console));
    rt::reset_errors();
    rt::reset_variables();
    rt::reset_tables();
    rt::tables_startup();
  }
  ~TempPc() { rt::reset_tables(); }
  TempPc(const TempPc&) = delete;
  TempPc& operator=(const TempPc&) = delete;
  // The host path of a file on C:.
  std::string host(const std::string& name) const { return (small_pc_.folder() / name).string(); }

 private:
  test_support::SmallPc small_pc_;
};

namespace detail {
struct Random {
  uint64_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return uint32_t(s >> 11);
  }
  uint32_t below(uint32_t n) { return next() % n; }
};
inline const char* pick(Random& r, const std::vector<const char*>& words) { return words[r.below(uint32_t(words.size()))]; }
}  // namespace detail

// Writes the table `name` (DOS name, default ".DBF") with `records` entries. With `memos`, every
// entry has a description of 150 to 450 bytes and every third one an additional text.
inline void generate_catalogue(const std::string& name, uint32_t records, bool memos = true, uint32_t seed = 1) {
  using detail::pick;
  static const std::vector<const char*> first = {"Aldine", "Baskerville", "Caslon", "Didot", "Egyptian", "Futura",
                                                 "Garamond", "Helvetica", "Ionic", "Jenson", "Kabel", "Lydian",
                                                 "Memphis", "News", "Optima", "Palatino", "Quorum", "Rockwell"};
  static const std::vector<const char*> second = {"Sans", "Serif", "Script", "Mono", "Display", "Book",
                                                  "Condensed", "Wide", "Outline", "Shadow", "Italic", "Bold"};
  static const std::vector<const char*> types = {"Decorative", "Sans serif", "Serif", "Script", "Symbol",
                                                 "Monospaced", "Blackletter", "Handwriting"};
  static const std::vector<const char*> words = {"a", "clean", "font", "with", "full", "character", "set",
                                                 "and", "kerning", "pairs", "for", "display", "use", "in",
                                                 "headlines", "of", "every", "size", "TrueType", "hinted"};
  rt::create_table(name, catalogue_fields());
  rt::Table::OpenResult result;
  std::unique_ptr<rt::Table> t = rt::Table::open(name, false, result);
  if (!t) std::abort();
  const rt::dbf::Layout& l = t->layout();
  auto field = [&](const char* n) -> const rt::dbf::Field& { return l.fields[size_t(l.field_index(n))]; };
  const size_t rl = l.record_length;
  auto put = [&](const rt::dbf::Field& f, const std::string& value, uint8_t* rec) {
    rt::dbf::encode(f, rt::Value::chr(value), rec, rl);
  };
  const uint32_t per_batch = uint32_t(std::max<size_t>(1, (1 << 20) / rl));
  std::vector<uint8_t> batch;
  batch.reserve(size_t(per_batch) * rl);
  detail::Random r{0x9E3779B97F4A7C15ull ^ seed};
  char buf[64];
  std::string text;
  for (uint32_t i = 1; i <= records; ++i) {
    const size_t at = batch.size();
    batch.insert(batch.end(), t->blank_record().begin(), t->blank_record().end());
    uint8_t* rec = batch.data() + at;
    std::snprintf(buf, sizeof buf, "%s %s %u", pick(r, first), pick(r, second), r.below(1000));
    put(field("NAME"), buf, rec);
    std::snprintf(buf, sizeof buf, "%s Type Foundry", pick(r, first));
    put(field("VENDOR"), buf, rec);
    put(field("GOODADDRES"), std::string(1, "YNMUO"[r.below(5)]), rec);
    std::snprintf(buf, sizeof buf, "%u Main Street", r.below(9999));
    put(field("ADDRESS1"), buf, rec);
    put(field("ADDRESS2"), "Suite 100", rec);
    put(field("ADDRESS3"), "Springfield", rec);
    put(field("COUNTRY"), "USA", rec);
    std::snprintf(buf, sizeof buf, "(555) %03u-%04u", r.below(1000), r.below(10000));
    put(field("PHONES"), buf, rec);
    std::snprintf(buf, sizeof buf, "$%u", 5 + r.below(50));
    put(field("PRICE"), buf, rec);
    put(field("TYPE"), pick(r, types), rec);
    const uint32_t disk = r.below(10) == 0 ? 0 : 1 + r.below(400);
    if (disk) {
      std::snprintf(buf, sizeof buf, "F%07u", i % 10000000);
      put(field("CATNAME"), buf, rec);
    }
    rt::dbf::encode(field("DISKNUM"), rt::Value::number(disk), rec, rl);
    rt::dbf::encode(field("FILESIZE"), rt::Value::number(disk ? 10000 + r.below(900000) : 0), rec, rl);
    rt::dbf::encode(field("RELDATE"), rt::Value::day(rt::julian(1990 + int(r.below(8)), 1 + int(r.below(12)), 1 + int(r.below(28)))), rec, rl);
    rt::dbf::encode(field("ADDDATE"), rt::Value::day(rt::julian(1996 + int(r.below(2)), 1 + int(r.below(12)), 1 + int(r.below(28)))), rec, rl);
    if (memos) {
      text.clear();
      const uint32_t length = 150 + r.below(300);
      while (text.size() < length) (text += pick(r, words)) += ' ';
      t->append_memo_batched(field("DESCRIPTIO"), text, rec);
      if (i % 3 == 0) t->append_memo_batched(field("ADVERT"), "Registered users get " + std::to_string(i % 97) + " more fonts.", rec);
    }
    if (batch.size() / rl == per_batch) {
      t->flush_memo();
      t->append_records(batch.data(), per_batch);
      batch.clear();
    }
  }
  if (!batch.empty()) {
    t->flush_memo();
    t->append_records(batch.data(), uint32_t(batch.size() / rl));
  }
  t->close();
}

}  // namespace bench_support
