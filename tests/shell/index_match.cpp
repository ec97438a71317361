/*
 * Checks the seven lookup indexes of a collection by reading them with Perl's XBase::Index and
 * comparing each listing with one built from the tables through the run-time. read_with_xbase
 * writes a Perl script into the folder, runs it over the index files in kIndexes order, and parses
 * its "FILE" headers and "record<tab>key" lines into one listing per file. expected_listing
 * evaluates each key over every record and sorts the results. A reader failure comes back as one
 * listing whose record 0 carries the reader's output, and it is reported as the only problem.
 */
#include "tests/shell/index_match.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/expr/expr.h"
#include "runtime/index/index_handle.h"
#include "runtime/tables/workarea.h"

namespace shell_test {

namespace {

struct IndexFile {
  const char* file;
  const char* table;
  const char* key;
};

// Listings are matched by position, so this order is also the order in which the reader's listings
// come back.
constexpr IndexFile kIndexes[] = {
    {"TYPE.NTX", "TRUETYPE", "uppe(type)"},  {"NAME.NTX", "TRUETYPE", "uppe(name)"},
    {"VENDOR.NTX", "TRUETYPE", "uppe(vendor)"}, {"LIBNAME.NTX", "TRUETYPE", "catname"},
    {"RELDATE.NTX", "TRUETYPE", "reldate"},  {"ADDDATE.NTX", "TRUETYPE", "adddate"},
    {"DBTYPES.NTX", "DBTYPES", "uppe(type)"},
};

// Keys come back padded, so trailing blanks and NULs are dropped on both sides before comparing.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// (record number, key) in the order the reader gave them, per index file.
using Listing = std::vector<std::pair<uint32_t, std::string>>;

std::optional<std::vector<Listing>> read_with_xbase(const std::filesystem::path& dir) {
  // A non-zero exit here means Perl cannot load XBase::Index, so the caller gets nullopt rather
  // than problems.
  if (std::system("perl -MXBase::Index -e 1 2>/dev/null") != 0) return std::nullopt;
  const std::filesystem::path script = dir / "xbase_index.pl", out = dir / "xbase_index.txt";
  std::ofstream(script) << "use XBase::Index;\n"
                           "for my $f (@ARGV) {\n"
                           "  my $i = XBase::Index->new($f, type => \"C\") or die XBase::Index->errstr;\n"
                           "  $i->prepare_select;\n"
                           "  print \"FILE\\n\";\n"
                           "  while (my ($k, $v) = $i->fetch) { print \"$v\\t$k\\n\"; }\n"
                           "}\n";
  std::string command = "perl " + script.string();
  for (const IndexFile& i : kIndexes) command += " " + (dir / i.file).string();
  if (std::system((command + " > " + out.string() + " 2>&1").c_str()) != 0) {
    std::ifstream failed(out);
    std::string said((std::istreambuf_iterator<char>(failed)), std::istreambuf_iterator<char>());
    // Record 0 marks this listing as a failure report, with the reader's output cut to 400
    // characters.
    return std::vector<Listing>{Listing{{0, "the reader failed: " + said.substr(0, 400)}}};
  }
  std::ifstream in(out);
  std::vector<Listing> listings;
  for (std::string line; std::getline(in, line);) {
    if (line == "FILE") {
      listings.emplace_back();
    } else if (!listings.empty()) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      listings.back().push_back({uint32_t(std::strtoul(line.substr(0, tab).c_str(), nullptr, 10)),
                                 trimmed(line.substr(tab + 1))});
    }
  }
  return listings;
}

// The listing an index over `key` must give for the table: keys of every record, by key bytes
// and equal keys by record number.
Listing expected_listing(const std::string& table_path, const char* key) {
  Listing want;
  rt::select(240);
  rt::WorkArea& a = rt::current_area();
  a.use(table_path, "", /*read_only=*/true);
  rt::PreparedPtr expr = rt::prepare(key);
  std::vector<std::pair<std::string, uint32_t>> keys;
  for (uint32_t r = 1; r <= a.record_count(); ++r) {
    a.go_to(r);
    const rt::Value v = rt::evaluate(*expr);
    // Character keys keep their own length and other values take 8 bytes; sorting the (key,
    // record) pairs puts equal keys in record-number order.
    keys.push_back({rt::index_key_bytes(v, v.is_char() ? int(v.str.size()) : 8, 0), r});
  }
  rt::close_area();
  std::sort(keys.begin(), keys.end());
  for (const auto& [k, r] : keys) want.push_back({r, trimmed(k)});
  return want;
}

}  // namespace

std::optional<std::vector<std::string>> independent_index_problems(const ShellPc& pc, const std::string& folder) {
  const std::optional<std::vector<Listing>> read = read_with_xbase(pc.host(folder));
  if (!read) return std::nullopt;
  std::vector<std::string> problems;
  if (read->size() == 1 && !(*read)[0].empty() && (*read)[0][0].first == 0) return std::vector<std::string>{(*read)[0][0].second};
  if (read->size() != std::size(kIndexes)) {
    problems.push_back("the reader listed " + std::to_string(read->size()) + " of 7 index files");
    return problems;
  }
  // For example, "CAT/SUB" becomes "C:\CAT\SUB".
  std::string dos_folder = "C:\\" + folder;
  std::replace(dos_folder.begin(), dos_folder.end(), '/', '\\');
  const int previous = rt::current_area_number();
  for (size_t i = 0; i < std::size(kIndexes); ++i) {
    const Listing want = expected_listing(dos_folder + "\\" + kIndexes[i].table, kIndexes[i].key);
    if ((*read)[i] == want) continue;
    std::ostringstream msg;
    // The counts come first, then the first differing entry within the shorter listing, if there
    // is one.
    msg << kIndexes[i].file << ": " << (*read)[i].size() << " entries read, " << want.size() << " records";
    for (size_t e = 0; e < std::min((*read)[i].size(), want.size()); ++e)
      if ((*read)[i][e] != want[e]) {
        msg << "; entry " << e + 1 << " is record " << (*read)[i][e].first << " '" << (*read)[i][e].second
            << "', should be record " << want[e].first << " '" << want[e].second << "'";
        break;
      }
    problems.push_back(msg.str());
  }
  // expected_listing leaves work area 240 selected after closing it, so the caller's area is
  // restored here.
  rt::select(previous);
  return problems;
}

}  // namespace shell_test
