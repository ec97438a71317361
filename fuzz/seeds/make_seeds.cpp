// make_seeds: writes the fuzz targets' seed corpus with the project's own writers, so that every
// seed is a real file as the program makes it: a small catalogue table with its memo file, a
// table without memos, indexes on the program's key expressions (one deep enough for inner
// pages, one changed after it was built), and variable files.
//
// Usage: make_seeds CORPUS_DIR   (writes CORPUS_DIR/<target>/...; fuzz/make-seeds.sh builds it)
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_ops.h"
#include "runtime/index/index.h"
#include "runtime/memvars/mem_vars.h"
#include "runtime/tables/workarea.h"
#include "tests/support/small_pc.h"

namespace fs = std::filesystem;

namespace {

fs::path g_work;

std::string bytes_of(const std::string& name) {
  std::ifstream in(g_work / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The table fuzz target's input: two bytes of .DBF length, the .DBF, the .DBT.
std::string table_input(const std::string& dbf, const std::string& dbt) {
  std::string s{char(dbf.size() & 0xFF), char((dbf.size() >> 8) & 0xFF)};
  return s + dbf + dbt;
}

const char* const kTypes[] = {"Serif", "Sans Serif", "Script", "Display", "Dingbats", "Symbol", "Monospaced"};
const char* const kStems[] = {"Aldine", "Baskerton", "Calligra", "Dover", "Elmwood", "Fairfax", "Garland",
                              "Hartwell", "Ironwood", "Juniper", "Kestrel", "Lindsey", "Meridian"};
const char* const kVendors[] = {"Pixel Foundry", "Letterworks", "Quill & Co", "Typeshop"};

void write_catalogue(const char* name, int records, bool memos) {
  std::vector<rt::dbf::FieldSpec> fields = {
      {"NAME", 'C', 30, 0},    {"VENDOR", 'C', 20, 0},  {"TYPE", 'C', 18, 0},   {"CATNAME", 'C', 8, 0},
      {"LIBRARY", 'L', 1, 0},  {"DISKNUM", 'N', 3, 0},  {"PRICE", 'N', 7, 2},   {"RELDATE", 'D', 8, 0}};
  if (memos) fields.push_back({"DESCRIPTIO", 'M', 10, 0});
  rt::create_table(name, fields);
  rt::use(name);
  rt::WorkArea& a = rt::current_area();
  for (int i = 0; i < records; ++i) {
    a.append_blank();
    const std::string stem = kStems[(i * 5) % 13];
    a.replace("NAME", rt::Value::chr(stem + (i % 3 ? " Roman" : " Bold Italic")));
    a.replace("VENDOR", rt::Value::chr(kVendors[i % 4]));
    a.replace("TYPE", rt::Value::chr(kTypes[(i * 3) % 7]));
    if (i % 4 != 3) {
      char cat[16];
      std::snprintf(cat, sizeof cat, "%.4sT%03d", stem.c_str(), i);
      a.replace("CATNAME", rt::Value::chr(cat));
      a.replace("LIBRARY", rt::Value::boolean(true));
      a.replace("DISKNUM", rt::Value::number(1 + i / 6, 3, 0));
    }
    a.replace("PRICE", rt::Value::number(9.95 + i * 2.5, 7, 2));
    if (i % 5) a.replace("RELDATE", rt::Value::day(rt::julian(1992 + i % 3, 1 + i % 12, 1 + (i * 7) % 28)));
    if (memos && i % 3 != 2) {
      std::string text = stem + " is a face for headings.\r\nVendor: " + kVendors[i % 4] + ".";
      if (i % 7 == 0) text += std::string(600, 'x');  // a text over more than one block
      a.replace("DESCRIPTIO", rt::Value::chr(text));
    }
    if (i % 9 == 4) a.set_deleted(true);
  }
  rt::close_area();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds CORPUS_DIR\n");
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  test_support::SmallPc small_pc("make_seeds_");
  g_work = small_pc.folder();
  small_pc.boot();
  rt::tables_startup();
  try {
    write_catalogue("CAT", 40, true);
    write_catalogue("SMALL", 6, true);
    write_catalogue("PLAIN", 12, false);

    // Tables with their memo files, for the table target; memo files alone for the memo target.
    put(out / "dbf_reader/catalogue", table_input(bytes_of("SMALL.DBF"), bytes_of("SMALL.DBT")));
    put(out / "dbf_reader/no_memo", table_input(bytes_of("PLAIN.DBF"), ""));
    // The larger memo file cut after its first twelve blocks: block 0's next free block then lies
    // beyond the end, as in a file that lost its tail.
    put(out / "dbt_memo/catalogue_cut.dbt", bytes_of("CAT.DBT").substr(0, 12 * 512));
    put(out / "dbt_memo/small.dbt", bytes_of("SMALL.DBT"));

    // Indexes on the program's key expressions and on each kind of key.
    rt::use("CAT");
    struct Key {
      const char* expr;
      const char* file;
    };
    const Key keys[] = {{"uppe(type)", "TYPE"},          {"str(disknum,3,0)+catname", "DISK"},
                        {"uppe(name+vendor)", "NAMEVEND"}, {"disknum", "NUMBER"},
                        {"reldate", "DATE"},             {"library", "LOGIC"}};
    for (const Key& k : keys) {
      rt::index_on(k.expr, k.file);
      put(out / "ntx_reader" / (lower(k.file) + ".ntx"), bytes_of(std::string(k.file) + ".NTX"));
    }
    rt::index_settings().unique = true;
    rt::index_on("uppe(type)", "UNIQUE");
    rt::index_settings().unique = false;
    put(out / "ntx_reader/unique.ntx", bytes_of("UNIQUE.NTX"));
    // An index kept up to date through changes: keys moved between pages after it was built.
    rt::index_on("uppe(name+vendor)", "CHANGED");
    rt::WorkArea& a = rt::current_area();
    for (int r = 1; r <= 40; r += 3) {
      a.go_to(r);
      a.replace("NAME", rt::Value::chr(r % 2 ? "Zephyr Condensed" : "Abbey Light"));
    }
    for (int i = 0; i < 6; ++i) {
      a.append_blank();
      a.replace("NAME", rt::Value::chr("Appended " + std::to_string(i)));
    }
    rt::close_area();
    put(out / "ntx_reader/changed.ntx", bytes_of("CHANGED.NTX"));

    // Variable files: every kind of value, as the command runner's and the program's own.
    rt::set_var("DEFZIPDRIV", rt::Value::chr("C:\\FONTS"));
    rt::set_var("CATFILE", rt::Value::chr("TRUETYPE"));
    rt::set_var("DISKNUM", rt::Value::number(12, 3, 0));
    rt::set_var("PRICE", rt::Value::number(24.95, 7, 2));
    rt::set_var("ADDDATE", rt::Value::day(rt::julian(1994, 3, 17)));
    rt::set_var("BLANKDATE", rt::Value::day(0));
    rt::set_var("LIBONLY", rt::Value::boolean(true));
    rt::set_var("EMPTYTEXT", rt::Value::chr(""));
    rt::save_variables("ALL", "*");
    put(out / "mem_reader/all.mem", bytes_of("ALL.MEM"));
    rt::save_variables("DEF", "DEF*");
    put(out / "mem_reader/one.mem", bytes_of("DEF.MEM"));
  } catch (const rt::ProgramEnd&) {
    std::fprintf(stderr, "make_seeds: the run-time ended the program\n");
    return 1;
  }
  rt::close_all();
  return 0;
}
