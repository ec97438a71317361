// The lookups on a large catalogue (500,000 entries unless BROWSE_BENCH_RECORDS says otherwise):
//  - a name lookup: one seek, then the record screen drawn, against drawing the record screen
//    alone ("ratio name_lookup_vs_screen", about 1 when the seek costs next to nothing);
//  - the free-text search's not-found answer and a first hit on the last entry, against one
//    plain pass that evaluates the same filter on every record ("ratio free_text_not_found_vs_pass",
//    "ratio free_text_last_hit_vs_pass", about 1 when the search reads the table once);
//  - a step to the next match ten entries on, from the middle of the table, against that pass
//    ("ratio free_text_next_vs_pass", far below 1 when a step does not search from the start);
//  - the last matching entry's message and the way back to it, against the pass
//    ("ratio free_text_last_entry_vs_pass", about the share of the table after the last match);
//  - the same four searches as records the filter looked at per record of the table
//    ("ratio free_text_*_tests_per_record": 1 for one pass, 0.5 for the half after the middle).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/catalogue_generator.h"
#include "browse/custedit.h"
#include "platform/machine/keys.h"
#include "runtime/expr/expr.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/screen.h"
#include "runtime/index/index.h"
#include "shell/catshell.h"

namespace {

constexpr const char* kFilter =
    "text$uppe(name+vendor+phones+catname+address1+address2+address3+country+price+type+descriptio+advert)";

// A headless console that types a queued key only when the program waits for one, as a user
// does; polls in between see nothing.
class WaitingConsole : public pc::HeadlessConsole {
 public:
  bool pump(pc::Keyboard& keyboard, int timeout_ms) override {
    if (timeout_ms < 0 && !keyboard.has_key() && !keys_.empty()) {
      keyboard.push(keys_.front());
      keys_.pop_front();
    }
    return HeadlessConsole::pump(keyboard, timeout_ms);
  }
  void queue(uint16_t key) { keys_.push_back(key); }

 private:
  std::deque<uint16_t> keys_;
};

WaitingConsole* g_console = nullptr;
long g_tests = 0;  // records the counting filter has looked at

// A small PC on a temporary folder whose console takes queued keys, with the program's
// error procedures installed.
class BenchPc {
 public:
  BenchPc() : pc_(make_console()) { shell::ERRORSYS(); }

 private:
  static std::unique_ptr<pc::HeadlessConsole> make_console() {
    auto console = std::make_unique<WaitingConsole>();
    g_console = console.get();
    return console;
  }
  bench_support::TempPc pc_;
};

double seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of a few runs.
double best(int runs, const std::function<void()>& f) {
  double t = 1e9;
  for (int i = 0; i < runs; ++i) t = std::min(t, seconds(f));
  return t;
}

// Runs the record screen until it waits for a key that was not queued.
void record_screen(const std::string& keys = "") {
  for (char c : keys) g_console->queue(pc::keys::from_char(static_cast<unsigned char>(c)));
  try {
    browse::CUSTEDIT();
  } catch (const pc::InputExhausted&) {
  }
}

void set_public(const char* name, const char* value) {
  rt::declare_public(name);
  rt::set_var(name, rt::Value::chr(value));
}

void mark(uint32_t recno, const std::string& name) {
  rt::WorkArea& a = rt::current_area();
  a.go_to(recno);
  a.replace("NAME", rt::Value::chr(name));
  a.flush();
}

}  // namespace

int main() {
  const char* env = std::getenv("BROWSE_BENCH_RECORDS");
  const uint32_t n = env ? uint32_t(std::strtoul(env, nullptr, 10)) : 500000;
  BenchPc machine;
  set_public("NORM", "w/b");
  set_public("HI", "+gr/b");
  set_public("REVERSE", "n/w");
  set_public("TITLE", "The TrueType Shareware Catalog");
  set_public("CNOTICE", "");
  rt::declare_public("UPDATE");

  const double made = seconds([&] { bench_support::generate_catalogue("TRUETYPE", n); });
  rt::select(1);
  rt::use("TRUETYPE", "CATDB");
  mark(n / 2, "QQMARK middle one");
  mark(n / 2 + 10, "QQMARK middle two");
  mark(n, "QQLAST only at the end");
  const double indexed = seconds([] { rt::index_on("uppe(name)", "NAME"); });
  std::printf("%u records: generated in %.1f s, name index built in %.1f s\n", n, made, indexed);
  rt::set_colour("w/b");
  rt::WorkArea& cat = rt::current_area();

  // Name lookup.
  const double screen = best(5, [&] {
    cat.go_top();
    record_screen();
  });
  const double lookup = best(5, [&] {
    rt::seek(rt::Value::chr("QQLAST"));
    record_screen();
  });
  if (cat.eof()) return std::printf("name lookup did not find its entry\n"), 1;
  std::printf("record screen %.3f ms, name lookup with its record screen %.3f ms\n", screen * 1e3, lookup * 1e3);
  std::printf("ratio name_lookup_vs_screen %.2f\n", lookup / screen);

  // Free-text search, in record order.
  rt::close_indexes();
  const rt::PreparedPtr filter = rt::prepare(kFilter);
  rt::set_var("TEXT", rt::Value::chr("QQ NOT THERE"));
  rt::Value out;
  const double pass = best(3, [&] {
    for (uint32_t r = 1; r <= n; ++r) {
      cat.go_to(r);
      rt::evaluate_into(*filter, out);
    }
  });
  cat.set_filter(kFilter);
  const double not_found = best(3, [&] { cat.go_top(); });
  if (!cat.eof()) return std::printf("not-found search found something\n"), 1;
  rt::set_var("TEXT", rt::Value::chr("QQLAST"));
  const double last_hit = best(3, [&] { cat.go_top(); });
  if (cat.recno() != n) return std::printf("first hit is not the last entry\n"), 1;

  rt::set_var("TEXT", rt::Value::chr("QQMARK"));
  double next = 1e9;
  for (int i = 0; i < 3; ++i) {
    cat.go_to(n / 2);
    next = std::min(next, seconds([] { record_screen("n"); }));
    if (cat.recno() != n / 2 + 10) return std::printf("next match not reached\n"), 1;
  }
  double last_entry = 1e9;
  for (int i = 0; i < 3; ++i) {
    cat.go_to(n / 2 + 10);
    last_entry = std::min(last_entry, seconds([] { record_screen("nz"); }));
    if (cat.recno() != n / 2 + 10) return std::printf("last matching entry not kept\n"), 1;
  }
  // The same searches counting the records the filter looks at.
  rt::register_function("BCOUNT", [](std::vector<rt::Value>&) {
    ++g_tests;
    return rt::Value::boolean(true);
  });
  cat.set_filter(std::string("bcount() .and. ") + kFilter);
  const auto tests_per_record = [&](const char* text, uint32_t from, const std::string& keys) {
    rt::set_var("TEXT", rt::Value::chr(text));
    g_tests = 0;
    if (from == 0)
      cat.go_top();
    else {
      cat.go_to(from);
      record_screen(keys);
    }
    return double(g_tests) / n;
  };
  std::printf("ratio free_text_not_found_tests_per_record %.3f\n", tests_per_record("QQ NOT THERE", 0, ""));
  std::printf("ratio free_text_last_hit_tests_per_record %.3f\n", tests_per_record("QQLAST", 0, ""));
  std::printf("ratio free_text_next_tests_per_record %.5f\n", tests_per_record("QQMARK", n / 2, "n"));
  std::printf("ratio free_text_last_entry_tests_per_record %.3f\n", tests_per_record("QQMARK", n / 2 + 10, "nz"));

  cat.set_filter("");
  std::printf("one pass %.1f ms, not found %.1f ms, hit on the last entry %.1f ms, next match %.3f ms, "
              "last matching entry %.1f ms\n",
              pass * 1e3, not_found * 1e3, last_hit * 1e3, next * 1e3, last_entry * 1e3);
  std::printf("ratio free_text_not_found_vs_pass %.2f\n", not_found / pass);
  std::printf("ratio free_text_last_hit_vs_pass %.2f\n", last_hit / pass);
  std::printf("ratio free_text_next_vs_pass %.4f\n", next / pass);
  std::printf("ratio free_text_last_entry_vs_pass %.2f\n", last_entry / pass);
  return 0;
}
