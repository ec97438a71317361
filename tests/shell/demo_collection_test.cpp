// The demo collection as the generator writes it: what the catalogue, the type table, the
// pending entries and the CD-ROM folder must hold for the program to be tried on it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "runtime/expr/value.h"
#include "runtime/tables/workarea.h"
#include "tests/shell/shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using shell_test::ShellPc;

const fs::path kDemogen = fs::path(CAT_BINARY_DIR) / "demogen";

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Row {
  std::string name, vendor, good, type, catname, description, advert;
  int disknum = 0, filesize = 0;
  int32_t reldate = 0, adddate = 0;
};

std::vector<Row> read_table(const std::string& dos_path) {
  std::vector<Row> rows;
  rt::select(20);
  rt::use(dos_path, "DEMO");
  rt::WorkArea& a = rt::current_area();
  for (uint32_t r = 1; r <= a.record_count(); ++r) {
    a.go_to(r);
    Row row;
    row.name = trimmed(a.get("NAME").str);
    row.vendor = trimmed(a.get("VENDOR").str);
    row.good = a.get("GOODADDRES").str;
    row.type = trimmed(a.get("TYPE").str);
    row.catname = trimmed(a.get("CATNAME").str);
    row.disknum = int(a.get("DISKNUM").num);
    row.filesize = int(a.get("FILESIZE").num);
    row.reldate = a.get("RELDATE").date;
    row.adddate = a.get("ADDDATE").date;
    row.description = a.get("DESCRIPTIO").str;
    row.advert = a.get("ADVERT").str;
    rows.push_back(row);
  }
  rt::close_area();
  return rows;
}

TEST(DemoCollection, HoldsWhatTheProgramIsTriedOn) {
  if (!fs::exists(kDemogen)) GTEST_SKIP() << "demogen is not built";
  ShellPc pc;
  const fs::path demo = pc.host("DEMO"), again = pc.host("AGAIN");
  ASSERT_EQ(std::system((kDemogen.string() + " " + demo.string() + " --today 20260315 >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system((kDemogen.string() + " " + again.string() + " --today 20260315 --no-zip >/dev/null").c_str()), 0);
  const int32_t today = rt::julian(2026, 3, 15);

  const std::vector<Row> rows = read_table("C:\\DEMO\\TRUETYPE");
  ASSERT_GE(rows.size(), 200u);
  std::set<std::string> types, goods, names;
  int accented_vendors = 0, recent = 0, outside_library = 0, blank_catname = 0, with_advert = 0, max_disk = 0;
  int32_t oldest = today;
  size_t shortest = SIZE_MAX, longest = 0;
  for (const Row& r : rows) {
    types.insert(r.type);
    goods.insert(r.good);
    EXPECT_TRUE(names.insert(r.name).second) << r.name;
    for (unsigned char c : r.vendor) accented_vendors += c >= 0x80;
    recent += r.adddate > today - 180 && r.adddate <= today;
    EXPECT_LE(r.reldate, r.adddate) << r.name;
    EXPECT_LE(r.adddate, today) << r.name;
    oldest = std::min(oldest, r.reldate);
    outside_library += r.disknum == 0;
    blank_catname += r.catname.empty();
    with_advert += !r.advert.empty();
    max_disk = std::max(max_disk, r.disknum);
    shortest = std::min(shortest, r.description.size());
    longest = std::max(longest, r.description.size());
    if (!r.catname.empty()) {
      // One archive per library entry, of the size the catalogue gives, on the CD-ROM folder.
      const fs::path zip = demo / "CDROM" / "TRUETYPE" / (r.catname + ".ZIP");
      ASSERT_TRUE(fs::exists(zip)) << zip;
      EXPECT_EQ(int(fs::file_size(zip)), r.filesize) << zip;
      EXPECT_EQ(r.catname, [&] { std::string u = r.catname; for (char& c : u) c = char(toupper(c)); return u; }());
    }
  }
  EXPECT_GE(types.size(), 8u);
  for (const char* code : {"Y", "N", "M", "U", "O"}) EXPECT_EQ(goods.count(code), 1u) << code;
  EXPECT_GT(goods.size(), 5u);  // and some other code, which shows no remark
  EXPECT_GT(accented_vendors, 0);
  EXPECT_GT(recent, 0);
  EXPECT_GT(today - oldest, 3 * 365);
  EXPECT_GT(outside_library, 0);
  EXPECT_GT(blank_catname, 0);
  EXPECT_GT(with_advert, 0);
  EXPECT_LT(with_advert, int(rows.size()));
  EXPECT_GE(max_disk, 10);
  EXPECT_LE(max_disk, 30);
  EXPECT_GT(longest, 2 * shortest);

  // Every catalogue type is one of the type table's, and each type has a definition.
  std::set<std::string> defined;
  rt::select(21);
  rt::use("C:\\DEMO\\DBTYPES", "TYPES");
  for (uint32_t r = 1; r <= rt::current_area().record_count(); ++r) {
    rt::current_area().go_to(r);
    defined.insert(trimmed(rt::current_area().get("TYPE").str));
    EXPECT_FALSE(trimmed(rt::current_area().get("DEFINITION").str).empty());
  }
  rt::close_area();
  for (const std::string& t : types) EXPECT_EQ(defined.count(t), 1u) << t;

  // An archive holds a text file and a font file.
  const Row& sample = *std::find_if(rows.begin(), rows.end(), [](const Row& r) { return !r.catname.empty(); });
  const fs::path listing = pc.host("listing.txt");
  ASSERT_EQ(std::system(("unzip -Z1 " + (demo / "CDROM" / "TRUETYPE" / (sample.catname + ".ZIP")).string() + " > " +
                         listing.string()).c_str()),
            0);
  EXPECT_EQ(file_bytes(listing), sample.catname + ".TXT\n" + sample.catname + ".TTF\n");

  // Pending entries that are not in the catalogue yet, and the README.
  const std::vector<Row> pending = read_table("C:\\DEMO\\MORERECS");
  EXPECT_GE(pending.size(), 2u);
  for (const Row& p : pending) {
    EXPECT_EQ(names.count(p.name), 0u) << p.name;
    // Their archives are on the CD-ROM already, for the diskette library after the merge.
    EXPECT_TRUE(fs::is_regular_file(demo / "CDROM" / "TRUETYPE" / (p.catname + ".ZIP"))) << p.catname;
  }
  EXPECT_FALSE(file_bytes(demo / "README").empty());

  // The same day gives the same collection (the tables' FILESIZE fields aside, which come from
  // the archives).
  for (const char* file : {"TRUETYPE.DBT", "DBTYPES.DBF", "MORERECS.DBT", "README"})
    EXPECT_EQ(file_bytes(again / file), file_bytes(demo / file)) << file;
}

// A large synthetic catalogue is a collection the program starts on, with a library name of
// its own for each entry in the library.
TEST(DemoCollection, LargeCatalogueIsACollectionTheProgramStartsOn) {
  if (!fs::exists(kDemogen)) GTEST_SKIP() << "demogen is not built";
  ShellPc pc;
  ASSERT_EQ(std::system((kDemogen.string() + " " + pc.host("CAT").string() + " --large 5000 >/dev/null").c_str()), 0);
  const std::vector<Row> rows = read_table("C:\\CAT\\TRUETYPE");
  ASSERT_EQ(rows.size(), 5000u);
  std::set<std::string> catnames;
  for (const Row& r : rows) {
    if (r.catname.empty()) continue;
    EXPECT_LE(r.catname.size(), 8u) << r.catname;
    EXPECT_TRUE(catnames.insert(r.catname).second) << r.catname;
  }
  EXPECT_GT(catnames.size(), 4000u);
  ASSERT_EQ(pc.run_program().ending, test_support::Ending::kInputExhausted);
  EXPECT_EQ(pc.row_bytes(19).substr(5, 18), "Enter selection: R");
}

// demogen is strict about its arguments: nothing is written on a mistake, and --help answers.
TEST(DemoCollection, GeneratorRefusesBadArgumentsWithoutWriting) {
  if (!fs::exists(kDemogen)) GTEST_SKIP() << "demogen is not built";
  ShellPc pc;
  struct Case {
    std::string args;
    int status;
  } const cases[] = {
      {"--help", 0},
      {"", 2},
      {"OUT --large abc", 2},
      {"OUT --large 0", 2},
      {"OUT --large -5", 2},
      {"OUT --large 12x", 2},
      {"OUT --large", 2},
      {"OUT --today 20260230", 2},
      {"OUT --today tomorrow", 2},
      {"OUT OTHER", 2},
      {"OUT --zip", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string cmd = "cd '" + pc.dir().string() + "' && " + kDemogen.string() + " " + c.args + " >/dev/null 2>&1";
    const int st = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, c.status);
    EXPECT_FALSE(fs::exists(pc.host("OUT")));
    EXPECT_FALSE(fs::exists(pc.host("--help")));
  }
}

// The README's lines for LibreOffice, run as written in the demo collection, give a CSV file of
// the catalogue whose field names, rows and values (memo texts and code page 437 letters
// included) are those python3-dbfread reads. Runs where LibreOffice is installed.
TEST(DemoCollection, ReadmeLibreOfficeCommandGivesTheCatalogueAsCsv) {
  if (!fs::exists(kDemogen)) GTEST_SKIP() << "demogen is not built";
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  if (std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0) GTEST_SKIP() << "python3-dbfread missing";

  // The README's indented block that holds the soffice command, every line of it.
  std::istringstream readme(file_bytes(fs::path(CAT_SOURCE_DIR) / "README.md"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(readme, line);) lines.push_back(line);
  const auto command = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("    ", 0) == 0 && l.find("soffice ") != std::string::npos;
  });
  ASSERT_NE(command, lines.end()) << "no soffice command in README.md";
  auto first = command, last = command + 1;
  while (first != lines.begin() && (first - 1)->rfind("    ", 0) == 0) --first;
  while (last != lines.end() && last->rfind("    ", 0) == 0) ++last;
  std::string script = "set -e\n";
  for (auto l = first; l != last; ++l) script += l->substr(4) + "\n";

  ShellPc pc;
  const fs::path demo = pc.host("DEMO");
  ASSERT_EQ(std::system((kDemogen.string() + " " + demo.string() + " --today 20260315 >/dev/null").c_str()), 0);
  std::ofstream(pc.host("convert.sh")) << script;
  // A home of its own: a fresh LibreOffice profile, apart from any LibreOffice running here.
  fs::create_directory(pc.host("home"));
  const std::string run = "cd '" + demo.string() + "' && HOME='" + pc.host("home").string() + "' sh '" +
                          pc.host("convert.sh").string() + "' >'" + pc.host("convert.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << script << file_bytes(pc.host("convert.log"));
  ASSERT_TRUE(fs::exists(demo / "TRUETYPE.csv")) << script << file_bytes(pc.host("convert.log"));

  // Names as the header's first items, then each value as LibreOffice shows it: texts as
  // stored without trailing blanks, numbers without blanks, dates MM/DD/YY, empty memo texts
  // and dates as nothing.
  std::ofstream(pc.host("compare.py")) << R"(import csv, dbfread, sys
rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))
table = dbfread.DBF(sys.argv[2], encoding='cp437')
names = [f.name for f in table.fields]
differences = 0
if [h.split(',')[0] for h in rows[0]] != names:
    print('field names', rows[0], names); differences += 1
records = list(table)
if len(rows) - 1 != len(records):
    print('rows', len(rows) - 1, len(records)); differences += 1
def shown(v):
    if v is None: return ''
    if hasattr(v, 'strftime'): return v.strftime('%m/%d/%y')
    return str(v)
for n, (row, record) in enumerate(zip(rows[1:], records), 1):
    for name, value in zip(names, row):
        if shown(record[name]) != value:
            differences += 1
            if differences < 10: print('record', n, name, repr(shown(record[name])), repr(value))
print(len(records), 'records,', differences, 'differences')
sys.exit(1 if differences else 0)
)";
  const std::string compare = "/usr/bin/python3 '" + pc.host("compare.py").string() + "' '" +
                              (demo / "TRUETYPE.csv").string() + "' '" + (demo / "TRUETYPE.DBF").string() + "' >'" +
                              pc.host("compare.out").string() + "' 2>&1";
  const int status = std::system(compare.c_str());
  const std::string out = file_bytes(pc.host("compare.out"));
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find(" records, 0 differences"), std::string::npos) << out;
  // The catalogue's memo texts and its letters beyond ASCII came through.
  const std::string csv = file_bytes(demo / "TRUETYPE.csv");
  EXPECT_NE(csv.find("Caract\xC3\xA9res"), std::string::npos);
  EXPECT_NE(csv.find("This shareware typeface"), std::string::npos);
}

}  // namespace
