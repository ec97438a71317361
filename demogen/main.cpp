// demogen: writes the demo collection into a folder:
//   TRUETYPE.DBF/.DBT   the catalogue        DBTYPES.DBF    the product types
//   MORERECS.DBF/.DBT   pending entries      README         the collection's read-me
//   CDROM/TRUETYPE/*.ZIP  one archive per library entry (a text file and a font file each)
// With --large N it writes a catalogue of N synthetic entries and the product types instead
// (for benchmarks and trials at size).
// Either way the folder gets the program and the small PC's DOS tools from demogen's own folder,
// the build folder, so that `./catshell` starts there:
//   catshell   DOS/COMMAND.COM, DOS/FORMAT.COM, DOS/FD.EXE   unzip
//
// Usage: demogen DIR [--today YYYYMMDD] [--large N] [--no-zip]
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/terminal/headless_console.h"
#include "platform/pc.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_ops.h"
#include "runtime/tables/workarea.h"
#include "demogen/demo_data.h"

namespace {

const std::vector<rt::dbf::FieldSpec> kCatalogueFields = {
    {"NAME", 'C', 30, 0},     {"VENDOR", 'C', 30, 0},   {"GOODADDRES", 'C', 1, 0}, {"ADDRESS1", 'C', 30, 0},
    {"ADDRESS2", 'C', 30, 0}, {"ADDRESS3", 'C', 30, 0}, {"COUNTRY", 'C', 20, 0},   {"PHONES", 'C', 40, 0},
    {"PRICE", 'C', 20, 0},    {"TYPE", 'C', 18, 0},     {"CATNAME", 'C', 8, 0},    {"DISKNUM", 'N', 3, 0},
    {"FILESIZE", 'N', 8, 0},  {"RELDATE", 'D', 8, 0},   {"ADDDATE", 'D', 8, 0},    {"DESCRIPTIO", 'M', 10, 0},
    {"ADVERT", 'M', 10, 0}};

const std::vector<rt::dbf::FieldSpec> kTypeFields = {{"TYPE", 'C', 18, 0}, {"DEFINITION", 'C', 245, 0}};

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

// Runs a program with arguments and no shell, in `dir`; true when it exits with 0.
bool run(const std::vector<std::string>& argv, const std::string& dir) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The programs a collection needs beside its tables: the build's file name and the name in the
// collection (the DOS tools under their DOS names, as scripts/install-tools.sh puts them).
struct Installed {
  const char* built;
  const char* in_collection;
};
constexpr Installed kPrograms[] = {{"catshell", "catshell"},
                                   {"command", "DOS/COMMAND.COM"},
                                   {"format", "DOS/FORMAT.COM"},
                                   {"fd", "DOS/FD.EXE"},
                                   {"unzip", "unzip"}};

// The folder demogen was started from, where the build put the programs too.
std::filesystem::path own_folder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

// The first program missing from `build`, or "" when all are there.
std::string missing_program(const std::filesystem::path& build) {
  for (const Installed& p : kPrograms)
    if (access((build / p.built).c_str(), X_OK) != 0) return (build / p.built).string();
  return "";
}

// Copies the programs into the collection. Each goes in under a new name that then replaces the
// old file, so a copy of the program running in the folder keeps its own file.
bool install_programs(const std::filesystem::path& build, const std::filesystem::path& collection) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(collection / "DOS", ec);
  for (const Installed& p : kPrograms) {
    const fs::path target = collection / p.in_collection;
    fs::path fresh = target;
    fresh += ".new";
    fs::copy_file(build / p.built, fresh, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(fresh, target, ec);
    if (ec) {
      std::fprintf(stderr, "demogen: %s: %s\n", target.c_str(), ec.message().c_str());
      return false;
    }
  }
  return true;
}

// A small TrueType-shaped file: the sfnt header with a table directory, then filler glyph data.
std::string font_bytes(const demo::Product& p) {
  std::string s("\x00\x01\x00\x00\x00\x04\x00\x40\x00\x02\x00\x00", 12);
  const char* tags[] = {"cmap", "glyf", "head", "name"};
  uint32_t offset = 12 + 16 * 4;
  for (const char* t : tags) {
    s += t;
    s += std::string("\x00\x00\x00\x00", 4);
    for (int i = 3; i >= 0; --i) s += char((offset >> (i * 8)) & 0xFF);
    s += std::string("\x00\x00\x01\x00", 4);
    offset += 256;
  }
  for (int i = 0; i < 1024; ++i) s += char((i * 7 + int(p.name.size()) * 13) & 0xFF);
  s += p.name;
  return s;
}

std::string product_text(const demo::Product& p) {
  std::string s = p.name + "\r\n" + std::string(p.name.size(), '=') + "\r\n\r\n";
  s += "Type:    " + p.type + "\r\nVendor:  " + p.vendor + "\r\nPrice:   " + p.price + "\r\n\r\n";
  s += p.descriptio + "\r\n";
  if (!p.advert.empty()) s += "\r\n" + p.advert + "\r\n";
  return s;
}

void store(const demo::Product& p) {
  rt::WorkArea& a = rt::current_area();
  a.append_blank();
  a.replace("NAME", rt::Value::chr(p.name));
  a.replace("VENDOR", rt::Value::chr(p.vendor));
  a.replace("GOODADDRES", rt::Value::chr(p.goodaddres));
  a.replace("ADDRESS1", rt::Value::chr(p.address1));
  a.replace("ADDRESS2", rt::Value::chr(p.address2));
  a.replace("ADDRESS3", rt::Value::chr(p.address3));
  a.replace("COUNTRY", rt::Value::chr(p.country));
  a.replace("PHONES", rt::Value::chr(p.phones));
  a.replace("PRICE", rt::Value::chr(p.price));
  a.replace("TYPE", rt::Value::chr(p.type));
  a.replace("CATNAME", rt::Value::chr(p.catname));
  a.replace("DISKNUM", rt::Value::number(p.disknum, 3, 0));
  a.replace("FILESIZE", rt::Value::number(p.filesize, 8, 0));
  a.replace("RELDATE", rt::Value::day(p.reldate));
  a.replace("ADDDATE", rt::Value::day(p.adddate));
  a.replace("DESCRIPTIO", rt::Value::chr(p.descriptio));
  if (!p.advert.empty()) a.replace("ADVERT", rt::Value::chr(p.advert));
}

void write_catalogue(const std::string& name, const std::vector<demo::Product>& products) {
  rt::create_table(name, kCatalogueFields);
  rt::use(name);
  for (const auto& p : products) store(p);
  rt::close_area();
}

constexpr const char* kUsage =
    "usage: demogen DIR [--today YYYYMMDD] [--large N] [--no-zip]\n"
    "Writes the demo collection into the folder DIR (made when missing), with the program and its\n"
    "DOS tools from demogen's own folder: start it there with ./catshell.\n"
    "  --today YYYYMMDD  the date the collection's dates lead up to (default: today)\n"
    "  --large N         a catalogue of N synthetic entries (1 to 5000000) with the product types\n"
    "                    instead of the demo entries, pending entries, README and archives\n"
    "  --no-zip          no ZIP archives (CDROM folder)\n";

// The largest --large: its memo texts stay well inside what a DOS file can hold (4 GB).
constexpr long kMostEntries = 5000000;

// A whole decimal number and nothing else; false for anything else.
bool parse_whole(const char* text, long& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  out = v;
  return true;
}

// YYYYMMDD of a date that exists; 0 otherwise.
int32_t parse_date(const char* text) {
  long v = 0;
  if (!parse_whole(text, v) || std::strlen(text) != 8) return 0;
  const int y = int(v / 10000), m = int(v / 100 % 100), d = int(v % 100);
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
  const int32_t day = demo::julian_day(y, m, d);
  const int32_t next_month = m == 12 ? demo::julian_day(y + 1, 1, 1) : demo::julian_day(y, m + 1, 1);
  return day < next_month ? day : 0;  // no 30th of February
}

int32_t parse_today(const char* text) {
  if (text) return parse_date(text);
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return demo::julian_day(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "demogen: %s\n%s", message.c_str(), kUsage);
  return 2;
}

void write_types() {
  rt::create_table("DBTYPES", kTypeFields);
  rt::use("DBTYPES");
  for (const auto& t : demo::product_types()) {
    rt::current_area().append_blank();
    rt::current_area().replace("TYPE", rt::Value::chr(t.type));
    rt::current_area().replace("DEFINITION", rt::Value::chr(t.definition));
  }
  rt::close_area();
}

// One ZIP archive per product with a library file name (its text and its font), in `lib`;
// each product's FILESIZE becomes its archive's size.
bool write_archives(std::vector<demo::Product>& products, const std::string& lib) {
  mkdir(lib.c_str(), 0755);
  char tmpl[] = "/tmp/demogen.XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  const std::string work = tmpl;
  for (auto& p : products) {
    if (p.catname.empty()) continue;
    const std::string txt = p.catname + ".TXT", ttf = p.catname + ".TTF", zip = lib + "/" + p.catname + ".ZIP";
    write_file(work + "/" + txt, product_text(p));
    write_file(work + "/" + ttf, font_bytes(p));
    unlink(zip.c_str());
    // -X leaves out host file attributes; -D leaves out directory entries.
    if (!run({"zip", "-q", "-X", "-D", zip, txt, ttf}, work)) {
      std::fprintf(stderr, "demogen: zip failed for %s\n", zip.c_str());
      return false;
    }
    struct stat st {};
    if (stat(zip.c_str(), &st) == 0) p.filesize = int(st.st_size);
    unlink((work + "/" + txt).c_str());
    unlink((work + "/" + ttf).c_str());
  }
  rmdir(work.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  const char* today_text = nullptr;
  long large = 0;
  bool zips = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--today" || a == "--large") {
      if (i + 1 >= argc) return usage_error(a + " needs a value");
      const char* value = argv[++i];
      if (a == "--today") {
        if (parse_date(value) == 0) return usage_error("--today takes a date as YYYYMMDD, not \"" + std::string(value) + "\"");
        today_text = value;
      } else if (!parse_whole(value, large) || large < 1 || large > kMostEntries) {
        return usage_error("--large takes a count of entries from 1 to " + std::to_string(kMostEntries) +
                           ", not \"" + std::string(value) + "\"");
      }
    } else if (a == "--no-zip") {
      zips = false;
    } else if (!a.empty() && a[0] == '-') {
      return usage_error("unknown option " + a);
    } else if (dir.empty()) {
      dir = a;
    } else {
      return usage_error("one folder only (" + dir + ", " + a + ")");
    }
  }
  if (dir.empty()) return usage_error("no folder given");
  // The programs are looked for before anything is written.
  const std::filesystem::path build = own_folder();
  const std::string missing = missing_program(build);
  if (!missing.empty()) {
    std::fprintf(stderr, "demogen: %s is missing: build the program and its DOS tools first\n", missing.c_str());
    return 1;
  }
  mkdir(dir.c_str(), 0755);
  char real[4096];
  if (!realpath(dir.c_str(), real)) {
    std::perror(dir.c_str());
    return 1;
  }
  const int32_t today = parse_today(today_text);

  pc::BootOptions options;
  options.use_process_env = false;
  // The folder itself is drive C:, so that any host folder will do (DOS could not name one with
  // a blank in its name, or one deeper than 64 characters).
  options.host_env = {"PC_DRIVE_C=" + std::string(real)};
  options.host_cwd = real;
  pc::boot(std::make_unique<pc::HeadlessConsole>(), options);
  rt::tables_startup();
  try {
    if (large > 0) {
      write_catalogue("TRUETYPE", demo::products(int(large), today, 77));
      write_types();
      return install_programs(build, real) ? 0 : 1;
    }
    auto products = demo::products(320, today, 1993);
    // The pending entries are on the CD-ROM too: the diskette library copies their archives
    // once they are merged.
    auto pending = demo::pending_products(today);
    if (zips) {
      const std::string cd = std::string(real) + "/CDROM";
      mkdir(cd.c_str(), 0755);
      if (!write_archives(products, cd + "/TRUETYPE") || !write_archives(pending, cd + "/TRUETYPE")) return 1;
    }
    write_catalogue("TRUETYPE", products);

    write_types();

    write_catalogue("MORERECS", pending);
    write_file(std::string(real) + "/README", demo::collection_readme());
    if (!install_programs(build, real)) return 1;
  } catch (const rt::ProgramEnd& end) {
    std::fprintf(stderr, "demogen: a table could not be written\n");
    return 1;
  }
  return 0;
}
