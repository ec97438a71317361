// The reports and conversions of the reports menu over a large catalogue (500,000 entries unless
// CAT_BENCH_RECORDS says otherwise), each made by the menu itself (keys typed when it waits),
// against a plain pass that reads the catalogue record by record through the run-time, makes
// every line from the record's fields as it goes and writes the same bytes to a host file:
//   report_disklist    DISKLIST.TXT, the report by diskette number (answer "L")
//   report_typelist    TYPELIST.TXT, the listing by type
//   convert_sdf        DATABASE.COL, the columnar conversion (answer "L")
//   convert_delimited  DATABASE.DEL, the delimited conversion (answer "L")
// The plain pass's file must equal the program's byte for byte (exit status 1 otherwise). Prints
// the seconds of both and "ratio <name> <program / plain pass>" for each. CAT_BENCH_RUNS sets
// the number of runs of each (the best counts), CAT_BENCH_ONLY one output by its name.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/catalogue_generator.h"
#include "catalogue/catalogue_files.h"
#include "platform/machine/keys.h"
#include "reports/creport.h"
#include "runtime/expr/value.h"
#include "runtime/expr/variables.h"
#include "runtime/index/index.h"
#include "runtime/tables/workarea.h"
#include "shell/catshell.h"

namespace {

const char* kTitle = "The TrueType Shareware Catalog";

// A headless console that types a queued key only when the program waits for one, as a user
// does (the menu throws away keys typed ahead of its question).
class WaitingConsole : public pc::HeadlessConsole {
 public:
  bool pump(pc::Keyboard& keyboard, int timeout_ms) override {
    if (timeout_ms < 0 && !keyboard.has_key() && !keys_.empty()) {
      keyboard.push(keys_.front());
      keys_.pop_front();
    }
    return HeadlessConsole::pump(keyboard, timeout_ms);
  }
  void queue(const std::string& text) {
    for (unsigned char c : text) keys_.push_back(pc::keys::from_char(c));
  }
  size_t left() const { return keys_.size(); }

 private:
  std::deque<uint16_t> keys_;
};

WaitingConsole* g_console = nullptr;

std::unique_ptr<pc::HeadlessConsole> make_console() {
  auto console = std::make_unique<WaitingConsole>();
  g_console = console.get();
  return console;
}

double seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void set_public(const char* name, const char* value) {
  rt::declare_public(name);
  rt::set_var(name, rt::Value::chr(value));
}

// The reports menu with one choice and its answer, then "R" back; false when the menu waited
// for a key that was not typed.
bool menu_choice(const std::string& keys) {
  g_console->queue(keys + "R");
  try {
    reports::CREPORT();
  } catch (const pc::InputExhausted&) {
    return false;
  }
  return g_console->left() == 0;
}

// A host file written in 64 KB blocks.
class BlockWriter {
 public:
  explicit BlockWriter(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
    buf_.reserve(kBlock * 2);
  }
  ~BlockWriter() {
    put_out(buf_.size());
    ::close(fd_);
  }
  std::string& text() { return buf_; }
  // Writes out whole blocks once enough has gathered.
  void maybe_flush() {
    if (buf_.size() >= kBlock) put_out(buf_.size());
  }

 private:
  static constexpr size_t kBlock = 65536;
  void put_out(size_t n) {
    if (n && ::write(fd_, buf_.data(), n) != ssize_t(n)) std::abort();
    buf_.erase(0, n);
  }
  int fd_;
  std::string buf_;
};

// The catalogue (area 1) read in record order: no index, no filter.
rt::WorkArea& plain_catalogue() {
  rt::select(catalogue::kCatalogueAlias);
  rt::close_indexes();
  rt::WorkArea& a = rt::current_area();
  a.set_filter("");
  a.go_top();
  return a;
}

std::string_view trimmed_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trimmed_left(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

int whole(const rt::Value& v) { return v.is_num() ? int(v.num) : 0; }

void append_number3(std::string& out, int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d", n);
  out += buf;
}

// The report by diskette number: entries on diskettes 1 and up, in diskette order and, within
// a diskette, in record order (the order of equal keys in the report's index). One sequential
// pass renders each entry's line into the list of its diskette (a counting sort, the cheapest
// way to that order); the lists are then written in diskette order.
void plain_disklist(const std::string& path) {
  rt::WorkArea& a = plain_catalogue();
  const int disknum = a.field_index("DISKNUM"), catname = a.field_index("CATNAME"), descr = a.field_index("DESCRIPTIO");
  std::vector<std::string> by_disk(1000);
  rt::Value v;
  for (; !a.eof(); a.skip(1)) {
    a.get(disknum, v);
    const int disk = whole(v);
    if (disk < 1 || disk > 999) continue;
    std::string& out = by_disk[size_t(disk)];
    out += "\r\n";
    append_number3(out, disk);
    out += ' ';
    a.get(catname, v);
    out += v.str;
    out += ' ';
    a.get(descr, v);
    out.append(v.str, 0, 65);
  }
  BlockWriter w(path);
  for (const std::string& lines : by_disk) {
    w.text() += lines;
    w.maybe_flush();
  }
  w.text() += '\x1a';
}

// The conversions: every entry on a library diskette (DISKNUM not 0) in record order, the
// non-memo fields as stored (SDF) or delimited.
void plain_conversion(const std::string& path, bool delimited) {
  rt::WorkArea& a = plain_catalogue();
  const int disknum = a.field_index("DISKNUM");
  std::vector<const rt::dbf::Field*> fields;
  for (int i = 0; i < a.field_count(); ++i)
    if (a.field(i).type != 'M') fields.push_back(&a.field(i));
  BlockWriter w(path);
  std::string& out = w.text();
  bool any = false;
  rt::Value v;
  for (; !a.eof(); a.skip(1)) {
    a.get(disknum, v);
    if (whole(v) == 0) continue;
    const char* rec = reinterpret_cast<const char*>(a.record());
    bool first = true;
    for (const rt::dbf::Field* f : fields) {
      const std::string_view stored(rec + f->offset, f->width);
      if (!delimited) {
        out += stored;
        continue;
      }
      if (!first) out += ',';
      first = false;
      if (f->type == 'C') {
        out += '"';
        out += trimmed_right(stored);
        out += '"';
      } else {
        out += trimmed_left(stored);
      }
    }
    out += "\r\n";
    any = true;
    w.maybe_flush();
  }
  if (any) out += '\x1a';
}

// One entry's description wrapped under the description column: up to 45 characters on the
// entry line, then continuation lines of up to 63 (64 for the last piece) behind 14 blanks,
// broken after a blank, comma, semicolon, colon, slash or hyphen; a stretch without a break
// that does not fit ends the description, and at most six lines are written.
void wrap_description(std::string_view text, std::string& out) {
  constexpr std::string_view kBreaks = " ,;:/-";
  const auto last_break = [&](std::string_view s, size_t length) -> size_t {
    for (size_t pos = std::min(length, s.size()); pos > 0; --pos)
      if (kBreaks.find(s[pos - 1]) != std::string_view::npos) return pos;
    return 0;
  };
  if (text.size() < 46) {
    out += text;
    return;
  }
  size_t last = last_break(text, 45);
  if (last > 0) out += trimmed_left(text.substr(0, last));
  for (int step = 1; step < 6; ++step) {
    text.remove_prefix(last);
    const std::string_view rest = trimmed_right(text);
    if (rest.size() <= 64) {
      (out += "\r\n").append(14, ' ');
      out += trimmed_left(rest);
      return;
    }
    last = last_break(text, 63);
    if (last > 0) {
      (out += "\r\n").append(14, ' ');
      out += trimmed_left(text.substr(0, last));
    }
  }
}

// The listing by type: entries with a file name, in type and file-name order. One sequential
// pass renders every entry (its line and wrapped description) and keeps its key (TYPE +
// CATNAME as stored, the report's index key) with its record number; the entries are then
// sorted by key and record number, which is the order of the index the report builds, and
// written with a heading wherever the type changes. Sorting in memory stands in for that index:
// the plain pass reads the table and its memo texts in file order, the cheapest way to them.
void plain_typelist(const std::string& path) {
  rt::WorkArea& a = plain_catalogue();
  const int type = a.field_index("TYPE"), catname = a.field_index("CATNAME"), reldate = a.field_index("RELDATE"),
            disknum = a.field_index("DISKNUM"), descr = a.field_index("DESCRIPTIO");
  const size_t type_width = a.field(type).width, key_width = type_width + a.field(catname).width;
  struct Entry {
    uint32_t recno;
    size_t key, text, text_length;
  };
  std::vector<Entry> entries;
  std::string keys, texts;
  rt::Value v;
  for (; !a.eof(); a.skip(1)) {
    a.get(catname, v);
    const std::string_view name = trimmed_right(v.str);
    if (name.empty()) continue;
    Entry e{a.recno(), keys.size(), texts.size(), 0};
    keys.append(reinterpret_cast<const char*>(a.record()) + a.field(type).offset, type_width);
    keys += v.str;
    const size_t start = texts.size();
    texts += name;
    texts += ".ZIP";
    if (texts.size() - start < 14) texts.append(14 - (texts.size() - start), ' ');
    a.get(reldate, v);
    if (v.is_date() && v.date != 0) {
      int y = 0, m = 0, d = 0;
      rt::calendar(v.date, y, m, d);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m % 100, d % 100, y % 100);
      texts += buf;
    } else {
      texts += "  /  /  ";
    }
    texts += "  ";
    a.get(disknum, v);
    append_number3(texts, whole(v));
    texts += "    ";
    a.get(descr, v);
    wrap_description(trimmed_right(v.str), texts);
    e.text_length = texts.size() - e.text;
    entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
    const int c = std::memcmp(keys.data() + x.key, keys.data() + y.key, key_width);
    return c != 0 ? c < 0 : x.recno < y.recno;
  });

  BlockWriter w(path);
  std::string& out = w.text();
  ((out.append(10, ' ') += "PD/Shareware File Listings for ") += kTitle) += '.';
  (out += "\r\n").append(18, ' ') += "(C) 1992 Maple Ridge Software Inc.";
  (out += "\r\n").append(15, ' ') += "Phone (555) 014-2277 Fax (555) 014-2278";
  std::string_view last_type;
  bool first = true;
  for (const Entry& e : entries) {
    const std::string_view t(keys.data() + e.key, type_width);
    if (first || t != last_type) {
      first = false;
      last_type = t;
      out += "\r\n\r\n\r\n";
      const size_t heading = out.size();
      (out.append(25, '*') += "  ") += trimmed_right(t);
      out += " Files  ";
      if (out.size() - heading < 78) out.append(78 - (out.size() - heading), '*');
      out += "\r\nFile Name     Date     Disk#   Description\r\n";
      out.append(78, '-');
    }
    out += "\r\n";
    out.append(texts, e.text, e.text_length);
    w.maybe_flush();
  }
  out += '\x1a';
}

struct Output {
  const char* name;     // the ratio's name
  const char* keys;     // the menu choice and its answer
  const char* file;     // the file the program writes
  std::function<void(const std::string&)> plain;
};

}  // namespace

int main() {
  const char* env = std::getenv("CAT_BENCH_RECORDS");
  const uint32_t n = env ? uint32_t(std::strtoul(env, nullptr, 10)) : 500000;
  const char* runs_env = std::getenv("CAT_BENCH_RUNS");
  const int runs = runs_env ? std::max(1, std::atoi(runs_env)) : 2;
  bench_support::TempPc pc(make_console());
  shell::ERRORSYS();
  set_public("NORM", "w/b");
  set_public("HI", "+gr/b");
  set_public("REVERSE", "n/w");
  set_public("TITLE", kTitle);
  set_public("CNOTICE", "");
  rt::declare_public("UPDATE");

  const double made = seconds([&] { bench_support::generate_catalogue("TRUETYPE", n); });
  rt::select(1);
  rt::use("TRUETYPE", "CATDB");
  std::printf("%u entries generated in %.1f s\n", n, made);

  const std::vector<Output> outputs = {
      {"report_disklist", "2L", "DISKLIST.TXT", [](const std::string& p) { plain_disklist(p); }},
      {"report_typelist", "1", "TYPELIST.TXT", [](const std::string& p) { plain_typelist(p); }},
      {"convert_sdf", "3L", "DATABASE.COL", [](const std::string& p) { plain_conversion(p, false); }},
      {"convert_delimited", "4L", "DATABASE.DEL", [](const std::string& p) { plain_conversion(p, true); }},
  };
  const char* only = std::getenv("CAT_BENCH_ONLY");  // one output by its ratio's name (profiling)
  int status = 0;
  for (const Output& o : outputs) {
    if (only && std::string_view(only) != o.name) continue;
    double program = 1e9, plain = 1e9;
    for (int run = 0; run < runs; ++run) {  // the best of the runs, both with the file cache warm
      bool waited = false;
      program = std::min(program, seconds([&] { waited = !menu_choice(o.keys); }));
      if (waited) {
        std::printf("%s: the menu waited for a key that was not typed\n", o.name);
        return 1;
      }
      plain = std::min(plain, seconds([&] { o.plain(pc.host("PLAIN.TXT")); }));
    }
    const std::string made_by_program = bench_support::read_host(pc.host(o.file));
    const std::string made_plain = bench_support::read_host(pc.host("PLAIN.TXT"));
    if (made_by_program.size() < 1000 || made_by_program != made_plain) {
      size_t at = 0;
      while (at < made_by_program.size() && at < made_plain.size() && made_by_program[at] == made_plain[at]) ++at;
      std::printf("%s: %s (%zu bytes) and the plain pass's file (%zu bytes) differ from byte %zu\n", o.name, o.file,
                  made_by_program.size(), made_plain.size(), at);
      status = 1;
    }
    std::printf("%s: %s %.1f MB, program %.3f s, plain pass %.3f s\n", o.name, o.file,
                double(made_by_program.size()) / 1e6, program, plain);
    std::printf("ratio %s %.2f\n", o.name, program / plain);
    std::fflush(stdout);
  }
  return status;
}
