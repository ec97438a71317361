// soakcheck: the crash soak's own look at a collection, through the program's readers.
//
//   soakcheck setup DIR                notes the catalogue as it is (SOAK.BAS: one line per record,
//                                      its name and a hash of its memo texts)
//   soakcheck pending DIR FIRST N      writes pending entries MORERECS.DBF/.DBT: SOAK 0000001 ...,
//                                      numbered FIRST .. FIRST+N-1, each with its own memo texts
//   soakcheck verify DIR GIVEN         checks that the catalogue holds the noted records, then
//                                      pending entries 1 .. GIVEN each exactly once with their
//                                      texts intact, and that the seven lookup indexes are sound
//                                      and list every record in key order with its key;
//                                      prints "lost L doubled D damaged B" (exit 0 when all are 0)
//
// The soak driver (scripts/soak.sh) kills the program at random moments and calls it after
// each restart.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_ops.h"
#include "runtime/index/index_handle.h"
#include "runtime/index/ntx_check.h"
#include "runtime/index/ntx_pages.h"
#include "runtime/index/ntx_tree.h"
#include "runtime/tables/workarea.h"
#include "tests/support/small_pc.h"

namespace {

// Snapshot file written by setup and read back by verify; line r holds record r's trimmed NAME, a
// tab, and the decimal memo hash, so verify matches base records by position.
constexpr const char* kBaseFile = "SOAK.BAS";
// Marks pending entries; verify skips its five characters when it parses the number, so its length
// and the number format in name_of must stay in step.
constexpr const char* kPrefix = "SOAK ";

// Puts the program's state in order for one subcommand: small PC on DIR, then errors, variables
// and tables reset before the table system starts.
void boot(const std::string& dir) {
  test_support::boot_small_pc(dir);
  rt::reset_errors();
  rt::reset_variables();
  rt::reset_tables();
  rt::tables_startup();
}

// 64-bit FNV-1a over the bytes of s; passing an earlier hash as h chains several texts into one
// value.
uint64_t fnv(const std::string& s, uint64_t h = 0xcbf29ce484222325ull) {
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

// Field values come back padded with blanks to their width; only trailing blanks are removed, so
// leading ones still count in comparisons.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The number is zero-padded to seven digits, e.g. 42 gives "SOAK 0000042", which strtoul in verify
// reads back as 42.
std::string name_of(uint32_t i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%07u", kPrefix, i);
  return buf;
}

// Each entry gets a different length: the sentence is appended until the text reaches 120 + i %
// 900 characters. For i = 1 it needs at least 121, so the memo spans varied block counts.
std::string description_of(uint32_t i) {
  std::string text = "Pending entry " + std::to_string(i) + " of the soak: ";
  while (text.size() < 120 + i % 900) text += "a font for every size and every page. ";
  return text;
}

// Only entries whose number is a multiple of 3 get an advert; the rest expect an empty ADVERT
// memo, since pending never writes one for them.
std::string advert_of(uint32_t i) { return i % 3 ? "" : "Registered users of entry " + std::to_string(i) + " get more."; }

// The memo texts of the current record, as one hash.
uint64_t memo_hash(rt::WorkArea& a) { return fnv(a.get("ADVERT").str, fnv(a.get("DESCRIPTIO").str)); }

// Every catalogue record is written in record-number order; the exit status is 1 only if the
// stream failed while writing.
int setup(const std::string& dir) {
  boot(dir);
  rt::select(1);
  rt::current_area().use("TRUETYPE", "", true);
  rt::WorkArea& a = rt::current_area();
  std::ofstream out(dir + "/" + kBaseFile, std::ios::trunc);
  for (uint32_t r = 1; r <= a.record_count(); ++r) {
    a.go_to(r);
    out << trimmed(a.get("NAME").str) << '\t' << memo_hash(a) << '\n';
  }
  return out ? 0 : 1;
}

// MORERECS gets its own field list, and each entry's NAME, DESCRIPTIO and ADVERT follow from its
// number alone, so verify can rebuild the expected texts without reading this table.
int pending(const std::string& dir, uint32_t first, uint32_t n) {
  boot(dir);
  rt::create_table("MORERECS", {{"NAME", 'C', 30, 0},     {"VENDOR", 'C', 30, 0},  {"TYPE", 'C', 18, 0},
                                {"CATNAME", 'C', 8, 0},   {"DISKNUM", 'N', 3, 0},  {"RELDATE", 'D', 8, 0},
                                {"ADDDATE", 'D', 8, 0},   {"DESCRIPTIO", 'M', 10, 0}, {"ADVERT", 'M', 10, 0}});
  rt::select(1);
  rt::use("MORERECS");
  rt::WorkArea& a = rt::current_area();
  static const char* const kTypes[] = {"Decorative", "Sans serif", "Script", "Serif"};
  for (uint32_t i = first; i < first + n; ++i) {
    a.append_blank();
    a.replace("NAME", rt::Value::chr(name_of(i)));
    a.replace("VENDOR", rt::Value::chr("Soak Foundry " + std::to_string(i % 17)));
    a.replace("TYPE", rt::Value::chr(kTypes[i % 4]));
    // "S" plus at most seven digits keeps CATNAME within its eight characters.
    a.replace("CATNAME", rt::Value::chr("S" + std::to_string(i % 10000000)));
    a.replace("DISKNUM", rt::Value::number(0, 3, 0));  // not in the library: the library run passes it over
    a.replace("RELDATE", rt::Value::day(rt::julian(1990 + int(i % 8), 1 + int(i % 12), 1 + int(i % 28))));
    a.replace("ADDDATE", rt::Value::day(rt::julian(1996, 1 + int(i % 12), 1 + int(i % 28))));
    a.replace("DESCRIPTIO", rt::Value::chr(description_of(i)));
    // Entries without an advert leave the memo untouched rather than writing an empty text.
    if (!advert_of(i).empty()) a.replace("ADVERT", rt::Value::chr(advert_of(i)));
  }
  rt::close_all();
  return 0;
}

struct IndexFile {
  const char* file;
  const char* table;
  const char* key;
};

// Six indexes over TRUETYPE and one over DBTYPES; each key expression is evaluated again per
// record by index_problems.
constexpr IndexFile kIndexes[] = {
    {"TYPE", "TRUETYPE", "uppe(type)"},   {"NAME", "TRUETYPE", "uppe(name)"}, {"VENDOR", "TRUETYPE", "uppe(vendor)"},
    {"LIBNAME", "TRUETYPE", "catname"},   {"RELDATE", "TRUETYPE", "reldate"}, {"ADDDATE", "TRUETYPE", "adddate"},
    {"DBTYPES", "DBTYPES", "uppe(type)"},
};

// Problems of one index: its pages, and its entries against the keys of every record.
std::vector<std::string> index_problems(const std::string& dir, const IndexFile& ix) {
  // Three stages, each ending the check early: expected keys from the table, a structural check of
  // the file's pages, then a walk that must match the expected list entry by entry.
  std::vector<std::string> problems;
  // Work area 2 keeps the table away from area 1, which verify has already closed by the time this
  // runs.
  rt::select(2);
  rt::WorkArea& a = rt::current_area();
  a.use(ix.table, "", true);
  const uint32_t count = a.record_count();
  std::vector<std::pair<std::string, uint32_t>> want;
  rt::PreparedPtr expr = rt::prepare(ix.key);
  for (uint32_t r = 1; r <= count; ++r) {
    a.go_to(r);
    const rt::Value v = rt::evaluate(*expr);
    // Character keys keep their evaluated length; any other type is encoded at width 8.
    want.push_back({rt::index_key_bytes(v, v.is_char() ? int(v.str.size()) : 8, 0), r});
  }
  // Sorting the pairs orders by key bytes, then by record number, so equal keys are expected in
  // ascending record order.
  std::sort(want.begin(), want.end());
  rt::close_area();

  const std::string path = dir + "/" + ix.file + ".NTX";
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty read stands for both a missing file and an empty one.
  if (bytes.empty()) return {std::string(ix.file) + ".NTX is missing"};
  rt::ntx::MemoryPageIo io(bytes);
  rt::ntx::CheckOptions options;
  options.record_count = count;
  for (const std::string& p : rt::ntx::check_index(io, options).problems) problems.push_back(std::string(ix.file) + ".NTX: " + p);
  // A tree with damaged pages is not walked; only its page problems are reported.
  if (!problems.empty()) return problems;

  // The entries in key order, as a lookup walks them.
  std::unique_ptr<rt::ntx::Tree> tree;
  if (rt::ntx::Tree::open(std::make_unique<rt::ntx::MemoryPageIo>(bytes), tree) != rt::ntx::HeaderStatus::kOk)
    return {std::string(ix.file) + ".NTX does not open"};
  size_t at = 0;
  for (rt::ntx::Status st = tree->first(); st == rt::ntx::Status::kOk; st = tree->next(), ++at) {
    // The expected key is cut to the length of the stored key, so a stored key shorter than the
    // evaluated one compares on its own length. An index with more entries than records fails here
    // with "none".
    if (at >= want.size() || tree->recno() != want[at].second ||
        tree->key() != want[at].first.substr(0, tree->key().size())) {
      problems.push_back(std::string(ix.file) + ".NTX: entry " + std::to_string(at + 1) + " is record " +
                         std::to_string(tree->recno()) + ", the table gives record " +
                         (at < want.size() ? std::to_string(want[at].second) : std::string("none")));
      // Only the first mismatch is reported, since every later position would differ as well.
      return problems;
    }
  }
  if (at != want.size())
    problems.push_back(std::string(ix.file) + ".NTX lists " + std::to_string(at) + " of " + std::to_string(want.size()) + " records");
  return problems;
}

// Counts three kinds of failure. Lost means base records missing from the end, or pending entries
// never seen. Doubled means extra copies of an entry. Damaged means a wrong base record, an
// unknown or corrupted entry, or an index problem.
int verify(const std::string& dir, uint32_t given) {
  boot(dir);
  uint64_t lost = 0, doubled = 0, damaged = 0;
  std::ifstream base_in(dir + "/" + kBaseFile);
  std::vector<std::pair<std::string, uint64_t>> base;
  for (std::string line; std::getline(base_in, line);) {
    const size_t tab = line.find('\t');
    // Lines without a tab are skipped, which shortens the base list.
    if (tab != std::string::npos) base.push_back({line.substr(0, tab), std::strtoull(line.c_str() + tab + 1, nullptr, 10)});
  }
  rt::select(1);
  rt::current_area().use("TRUETYPE", "", true);
  rt::WorkArea& a = rt::current_area();
  // Indexed directly by entry number 1 .. given; slot 0 is never counted.
  std::vector<uint32_t> seen(size_t(given) + 1, 0);
  for (uint32_t r = 1; r <= a.record_count(); ++r) {
    a.go_to(r);
    const std::string name = trimmed(a.get("NAME").str);
    // The first base.size() records must match the snapshot exactly in place; anything past them
    // must be a pending entry.
    if (r <= base.size()) {
      if (name != base[r - 1].first || memo_hash(a) != base[r - 1].second) {
        std::fprintf(stderr, "record %u is not the record the catalogue held (%s)\n", r, name.c_str());
        ++damaged;
      }
      continue;
    }
    // Names without the prefix give 0 and are counted as damaged like numbers above GIVEN.
    const uint32_t i = name.rfind(kPrefix, 0) == 0 ? uint32_t(std::strtoul(name.c_str() + 5, nullptr, 10)) : 0;
    if (i == 0 || i > given) {
      std::fprintf(stderr, "record %u holds an entry never given (%s)\n", r, name.c_str());
      ++damaged;
      continue;
    }
    ++seen[i];
    // The memo texts are rebuilt from the number and compared in full, not by hash.
    if (a.get("DESCRIPTIO").str != description_of(i) || a.get("ADVERT").str != advert_of(i)) {
      std::fprintf(stderr, "record %u (%s): its memo texts are not intact\n", r, name.c_str());
      ++damaged;
    }
  }
  // Base records missing from the end count as lost, not damaged.
  if (a.record_count() < base.size()) {
    std::fprintf(stderr, "the catalogue lost %zu of its own records\n", base.size() - a.record_count());
    lost += base.size() - a.record_count();
  }
  // Area 1 is closed before index_problems opens tables in area 2.
  rt::close_area();
  for (uint32_t i = 1; i <= given; ++i) {
    if (seen[i] == 0) ++lost;
    if (seen[i] > 1) doubled += seen[i] - 1;
  }
  for (const IndexFile& ix : kIndexes)
    for (const std::string& p : index_problems(dir, ix)) {
      std::fprintf(stderr, "%s\n", p.c_str());
      ++damaged;
    }
  std::printf("lost %" PRIu64 " doubled %" PRIu64 " damaged %" PRIu64 "\n", lost, doubled, damaged);
  // The printed line always comes first; the exit status is 0 only when all three counts are zero.
  return lost + doubled + damaged == 0 ? 0 : 1;
}

int usage() {
  std::fprintf(stderr, "usage: soakcheck setup DIR | pending DIR FIRST N | verify DIR GIVEN\n");
  return 2;
}

}  // namespace

// Wrong argument counts for a known command fall through to usage, with exit 2.
int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1], dir = argv[2];
  try {
    if (command == "setup" && argc == 3) return setup(dir);
    // atol gives 0 for text that is not a number, so a bad N writes nothing.
    if (command == "pending" && argc == 5) return pending(dir, uint32_t(std::atol(argv[3])), uint32_t(std::atol(argv[4])));
    if (command == "verify" && argc == 4) return verify(dir, uint32_t(std::atol(argv[3])));
  } catch (...) {
    // A failure anywhere in reading still prints a result line in the usual form, with one
    // damaged, so the driver sees a failure in the same format it parses.
    std::fprintf(stderr, "soakcheck %s: the collection could not be read\n", command.c_str());
    std::printf("lost 0 doubled 0 damaged 1\n");
    return 1;
  }
  return usage();
}
