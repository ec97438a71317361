// INDEX ON, SET INDEX, SEEK, FOUND() and INDEXKEY() on a work area, index upkeep when records
// change, rebuilding in place, and the failures they report.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <random>

#include "runtime/index/ntx_check.h"
#include "runtime/index/ntx_format.h"
#include "runtime/index/ntx_pages.h"
#include "tests/index/index_fixture.h"

namespace index_test {
namespace {

using rt::Value;

// One table row. Its fields feed both the setup records and the expected orders.
struct Product {
  const char* name;
  const char* vendor;
  const char* catname;
  int disknum;
  double price;
  int y, m, d;  // release date, 0 for blank
};

// Rows become records 1 to 7 in this order. Some rows tie under the keys: arial and ARIAL under
// uppe(), 1994-01-15 and 1995-03-01 on two rows each, and disknum 0 and 1 twice each. Courier's
// date is blank and Futura's CATNAME is empty.
const Product kProducts[] = {
    {"Bodoni", "Bitstream", "BODONI", 2, 10.00, 1995, 3, 1},
    {"arial", "Monotype", "ARIAL", 1, 0, 1994, 1, 15},
    {"Courier", "Adobe", "COURIER", 0, -5.5, 0, 0, 0},
    {"Archer", "Hoefler", "ARCHER", 3, 25.25, 1996, 7, 4},
    {"Futura", "Bitstream", "", 0, -100, 1994, 1, 15},
    {"ARIAL", "Monotype", "ARIAL2", 1, 3, 1993, 12, 31},
    {"Garamond", "Adobe", "GARAMOND", 2, 12.5, 1995, 3, 1},
};

std::string upper(std::string s) {
  // The unsigned char cast keeps toupper defined for bytes above 127.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class IndexCommands : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    make_table("TRUETYPE", {{"NAME", 'C', 20, 0},
                            {"VENDOR", 'C', 15, 0},
                            {"CATNAME", 'C', 8, 0},
                            {"DISKNUM", 'N', 3, 0},
                            {"PRICE", 'N', 8, 2},
                            {"RELDATE", 'D', 8, 0}});
    // A row with y = 0 stores Value::day(0), a blank date.
    for (const Product& p : kProducts) {
      add({{"NAME", Value::chr(p.name)},
           {"VENDOR", Value::chr(p.vendor)},
           {"CATNAME", Value::chr(p.catname)},
           {"DISKNUM", Value::number(p.disknum)},
           {"PRICE", Value::number(p.price, 8, 2)},
           {"RELDATE", Value::day(p.y ? rt::julian(p.y, p.m, p.d) : 0)}});
    }
  }

  std::string name_here() {
    std::string n = rt::current_area().get("NAME").str;
    // Drops the field's trailing padding. An all-blank name gives npos + 1 = 0 and so an empty
    // string.
    return n.substr(0, n.find_last_not_of(' ') + 1);
  }

  // The record numbers 1..n ordered by `less`, equal ones by record number.
  static std::vector<uint32_t> ordered(const std::function<bool(const Product&, const Product&)>& less) {
    // stable_sort keeps equal keys in record-number order, the order the index is expected to give
    // ties. Record numbers are 1-based, so record a is kProducts[a - 1].
    std::vector<uint32_t> r;
    for (uint32_t i = 1; i <= std::size(kProducts); ++i) r.push_back(i);
    std::stable_sort(r.begin(), r.end(), [&](uint32_t a, uint32_t b) { return less(kProducts[a - 1], kProducts[b - 1]); });
    return r;
  }

  rt::ntx::CheckReport check(const std::string& file, uint32_t records) {
    EXPECT_TRUE(fs::exists(root_ / file)) << file;
    // The index file's bytes are checked in memory against the expected number of records.
    rt::ntx::MemoryPageIo io(host_bytes(file));
    return rt::ntx::check_index(io, {records, true});
  }
};

TEST_F(IndexCommands, EachKeyExpressionGivesItsOrderAndIsStored) {
  // Pads to the field width the way the stored value is padded; "arial" becomes 20 characters with
  // trailing spaces.
  auto padded = [](const char* s, size_t n) { std::string r(s); r.resize(n, ' '); return r; };
  struct Case {
    const char* expr;
    std::function<bool(const Product&, const Product&)> less;
  };
  const Case cases[] = {
      {"uppe(name)", [&](const Product& a, const Product& b) { return upper(padded(a.name, 20)) < upper(padded(b.name, 20)); }},
      {"reldate", [](const Product& a, const Product& b) {
         // A blank date counts as 0 and sorts before every real date, so Courier comes first.
         auto day = [](const Product& p) { return p.y ? rt::julian(p.y, p.m, p.d) : 0; };
         return day(a) < day(b);
       }},
      {"disknum", [](const Product& a, const Product& b) { return a.disknum < b.disknum; }},
      {"price", [](const Product& a, const Product& b) { return a.price < b.price; }},
      {"str(disknum,3,0)+catname", [&](const Product& a, const Product& b) {
         // Comparing disknum as numbers matches comparing the str(disknum,3,0) text, because the
         // digits are right-aligned in three columns. For example, "  2" < " 10" since a space
         // sorts before a digit.
         if (a.disknum != b.disknum) return a.disknum < b.disknum;
         return padded(a.catname, 8) < padded(b.catname, 8);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    // Each case rebuilds TEMP.NTX over the previous case's file.
    rt::index_on(c.expr, "TEMP");
    EXPECT_EQ(walk(), ordered(c.less));
    // index_key(0) gives the controlling index's key, the same text INDEXKEY(0) returns inside an
    // expression.
    EXPECT_EQ(rt::index_key(0), c.expr);
    EXPECT_EQ(rt::eval_text("INDEXKEY(0)").str, c.expr);
    auto report = check("TEMP.NTX", uint32_t(std::size(kProducts)));
    EXPECT_TRUE(report.ok()) << (report.ok() ? "" : report.problems[0]);
    // Opening it again reads the key back from the file and gives the same order.
    rt::close_indexes();
    EXPECT_EQ(rt::index_key(0), "");
    // The file is reopened by its lower-case name.
    rt::set_index({"temp"});
    EXPECT_EQ(rt::index_key(0), c.expr);
    EXPECT_EQ(walk(), ordered(c.less));
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(IndexCommands, TheFirstOpenIndexControlsAndINDEXKEYNamesEach) {
  // The indexes are built VENDOR first, but opened with NAME first, so NAME controls and is number
  // 1.
  rt::index_on("uppe(vendor)", "VENDOR");
  rt::index_on("uppe(name)", "NAME");
  rt::close_indexes();
  rt::set_index({"NAME", "VENDOR"});
  EXPECT_EQ(rt::index_key(1), "uppe(name)");
  EXPECT_EQ(rt::index_key(2), "uppe(vendor)");
  // Position 3 holds no index, so its key is empty.
  EXPECT_EQ(rt::index_key(3), "");
  // Under uppe(name), ARCHER sorts before both ARIALs and GARAMOND sorts last.
  rt::current_area().go_top();
  EXPECT_EQ(name_here(), "Archer");
  rt::current_area().go_bottom();
  EXPECT_EQ(name_here(), "Garamond");
}

TEST_F(IndexCommands, SeekFindsFirstMatchOrStopsAsSoftSeekSays) {
  rt::index_on("uppe(name)", "NAME");
  struct Case {
    bool soft;
    const char* filter;
    std::string search;
    bool found;
    const char* lands_on;  // "" for end-of-file
  };
  // The uppe(name) order is records 4, 2, 6, 1, 3, 5, 7 (ARCHER, ARIAL, ARIAL, BODONI, COURIER,
  // FUTURA, GARAMOND). The filter disknum<>0 hides records 3 and 5.
  const Case cases[] = {
      {false, "", "AR", true, "Archer"},
      {false, "", "ARI", true, "arial"},  // first of equal keys: the lower record number
      {false, "", "B", true, "Bodoni"},
      {false, "", "BZ", false, ""},
      {true, "", "BZ", false, "Courier"},
      {true, "", "ZZ", false, ""},
      {true, "", "ARIAL", true, "arial"},
      {false, "", "ARIAL               X", false, ""},  // longer than the key
      {false, "disknum<>0", "AR", true, "Archer"},
      {false, "disknum<>0", "CO", false, ""},         // Courier hidden, next visible is Garamond
      {true, "disknum<>0", "CO", false, "Garamond"},
      {true, "disknum<>0", "FU", false, "Garamond"},
  };
  rt::WorkArea& a = rt::current_area();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.soft ? "soft " : "") + "seek '" + c.search + "' filter '" + c.filter + "'");
    rt::index_settings().soft_seek = c.soft;
    a.set_filter(c.filter);
    // Each seek starts from the bottom, so where the previous case left the pointer cannot change
    // the result.
    a.go_bottom();
    rt::seek(Value::chr(c.search));
    EXPECT_EQ(a.found(), c.found);
    EXPECT_EQ(rt::eval_text("FOUND()").logic, c.found);
    if (*c.lands_on) {
      ASSERT_FALSE(a.eof());
      EXPECT_EQ(name_here(), c.lands_on);
    } else {
      EXPECT_TRUE(a.eof());
      // At end of file, the record number is one past the last record.
      EXPECT_EQ(a.recno(), a.record_count() + 1);
    }
  }
  // After a seek, skipping goes on in index order.
  rt::index_settings().soft_seek = false;
  a.set_filter("");
  rt::seek(Value::chr("ARIAL"));
  // From record 2, the next key is the other ARIAL (record 6), then BODONI.
  a.skip(1);
  EXPECT_EQ(a.recno(), 6u);
  a.skip(1);
  EXPECT_EQ(name_here(), "Bodoni");
}

TEST_F(IndexCommands, DateAndNumberSeeksUseTheKeyForm) {
  rt::WorkArea& a = rt::current_area();
  struct Case {
    const char* key_expr;
    Value search;
    bool soft;
    bool found;
    uint32_t lands_on;  // 0 for end-of-file
  };
  // In reldate order, the records run 3 (blank), 6, 2, 5, 1, 7, 4, so a soft seek of 1995-01-01
  // lands on record 1. Price order starts with record 5 (-100), then record 3 (-5.5), so a soft
  // seek of -50 lands on record 3.
  const Case cases[] = {
      {"reldate", Value::day(rt::julian(1995, 3, 1)), false, true, 1},
      {"reldate", Value::day(rt::julian(1995, 1, 1)), true, false, 1},
      {"reldate", Value::day(rt::julian(1999, 1, 1)), true, false, 0},
      {"reldate", Value::day(rt::julian(1995, 1, 1)), false, false, 0},
      {"disknum", Value::number(1), false, true, 2},
      {"disknum", Value::number(0), false, true, 3},
      {"disknum", Value::number(4), true, false, 0},
      {"price", Value::number(-5.5), false, true, 3},
      {"price", Value::number(-50), true, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key_expr);
    // The index is rebuilt for each case, so the controlling key always has the type of that
    // case's search value.
    rt::index_on(c.key_expr, "TEMP");
    rt::index_settings().soft_seek = c.soft;
    rt::seek(c.search);
    EXPECT_EQ(a.found(), c.found);
    EXPECT_EQ(a.eof() ? 0u : a.recno(), c.lands_on);
  }
}

TEST_F(IndexCommands, OpenIndexesFollowAppendsAndChanges) {
  rt::index_on("uppe(vendor)", "VENDOR");
  rt::index_on("uppe(name)", "NAME");
  rt::close_indexes();
  rt::set_index({"NAME", "VENDOR"});
  rt::WorkArea& a = rt::current_area();

  // Record 8 must get a key in both open indexes.
  add({{"NAME", Value::chr("Baskerville")}, {"VENDOR", Value::chr("Linotype")}});  // record 8
  a.go_to(3);
  a.replace("NAME", Value::chr("Avenir"));
  a.replace("VENDOR", Value::chr("Zapf"));
  // The changed record 3 must be re-keyed in both indexes when it is written back.
  a.go_to(5);  // moving on writes record 3 back
  for (uint32_t i = 0; i < 40; ++i) add({{"NAME", Value::chr("N" + std::to_string(1000 - i))}, {"VENDOR", Value::chr("V")}});

  const uint32_t records = a.record_count();
  for (const char* file : {"NAME.NTX", "VENDOR.NTX"}) {
    auto report = check(file, records);
    EXPECT_TRUE(report.ok()) << file << ": " << (report.ok() ? "" : report.problems[0]);
  }
  // The order is that of the changed names.
  std::vector<std::string> names;
  // The walk follows the controlling NAME order. A sorted list of the right length shows that no
  // record is missing or listed twice.
  for (a.go_top(); !a.eof(); a.skip(1)) names.push_back(upper(name_here()));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.size(), records);
  EXPECT_NE(std::find(names.begin(), names.end(), "AVENIR"), names.end());
  // COURIER is gone because record 3's old key was replaced, not kept beside the new one.
  EXPECT_EQ(std::find(names.begin(), names.end(), "COURIER"), names.end());

  // A change still in the record buffer is found by the next seek.
  a.go_to(2);
  // This replace has not been flushed, yet the next seek must see the new name.
  a.replace("NAME", Value::chr("Zurich"));
  rt::seek(Value::chr("ZURICH"));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 2u);
  rt::seek(Value::chr("ARIAL"));
  EXPECT_EQ(a.recno(), 6u) << "record 2 no longer has that key";
  EXPECT_TRUE(check("NAME.NTX", records).ok());
  EXPECT_TRUE(errors_.empty());
}

// SKIP both ways through an index whose file keeps growing under it (new pages written after
// the index was first read) gives the key order every time.
TEST_F(IndexCommands, SkipFollowsTheKeyOrderBothWaysWhileTheIndexGrows) {
  rt::index_on("uppe(name)", "NAME");
  rt::WorkArea& a = rt::current_area();
  std::vector<std::string> model;
  for (const Product& p : kProducts) model.push_back(upper(p.name));
  // The fixed seed gives the same random names on every run.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> letter('a', 'z'), length(1, 20);
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 150; ++i) {
      std::string name;
      // Names are letters only, so the space-padded keys order like these unpadded strings: "AB"
      // precedes "ABC" because a space sorts before any letter.
      for (int k = length(rng); k > 0; --k) name += char(letter(rng));
      add({{"NAME", Value::chr(name)}});
      model.push_back(upper(name));
    }
    std::sort(model.begin(), model.end());
    std::vector<std::string> forward, backward;
    for (a.go_top(); !a.eof(); a.skip(1)) forward.push_back(upper(name_here()));
    // The backward walk is reversed, so skip(-1) must visit the same order in reverse.
    for (a.go_bottom(); !a.bof(); a.skip(-1)) backward.push_back(upper(name_here()));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, model) << "round " << round;
    EXPECT_EQ(backward, model) << "round " << round;
  }
  EXPECT_TRUE(check("NAME.NTX", a.record_count()).ok());
  EXPECT_TRUE(errors_.empty());
}

TEST_F(IndexCommands, ChangingARecordTheIndexLacksIsACorruptIndex) {
  rt::index_on("uppe(name)", "NAME");
  rt::close_indexes();
  // This record is added while NAME.NTX is closed, so the index has no key for it.
  add({{"NAME", Value::chr("Optima")}});  // not in NAME.NTX
  rt::set_index({"NAME"});
  rt::WorkArea& a = rt::current_area();
  a.go_to(a.record_count());
  // Changing the name requires removing the old key. It is absent, so a DB error is raised and the
  // fixture's recorder ends the program.
  EXPECT_TRUE(ends_program([&] {
    a.replace("NAME", Value::chr("Palatino"));
    a.flush();
  }));
  ASSERT_FALSE(errors_.empty());
  EXPECT_EQ(errors_.back().cls, rt::ErrorClass::kDb);
  EXPECT_EQ(errors_.back().info, "index file corrupted");
}

TEST_F(IndexCommands, FailuresAreReportedWithTheirModelAndFile) {
  // Writes a 2048-byte file that SET INDEX cannot use as an index.
  write_host("BAD.NTX", std::string("\x07\x00", 2) + std::string(2046, '\0'));
  struct Case {
    const char* what;
    std::function<void()> run;
    rt::ErrorClass cls;
    std::string info;
    std::string model;
    std::string file;  // OPEN_ERROR's file name
    int dos_error;
    bool ends;
  };
  // Each row gives the error class, text, model, file name and the code rt::dos_error() should
  // report.
  const Case cases[] = {
      {"missing index", [] { rt::set_index({"MISSING"}); }, rt::ErrorClass::kOpen, "open error", "SET INDEX", "MISSING.NTX", 2, false},
      {"not an index", [] { rt::set_index({"BAD"}); }, rt::ErrorClass::kOpen, "open error", "SET INDEX", "BAD.NTX", 13, false},
      {"no such folder", [] { rt::index_on("uppe(name)", "NODIR\\X"); }, rt::ErrorClass::kOpen, "open error", "INDEX ON", "NODIR\\X.NTX", 3, false},
      {"zero length key", [] { rt::index_on("trim(catname)", "X"); }, rt::ErrorClass::kDb, "zero length index key", "", "", 0, true},
      {"seek without index", [] { rt::close_indexes(); rt::seek(Value::chr("A")); }, rt::ErrorClass::kMisc, "type mismatch", "", "", 0, true},
      {"key error", [] { rt::index_on("uppe(name)+nosuchvar", "X"); }, rt::ErrorClass::kUndef, "undefined identifier (in index key)", "", "", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.clear();
    const bool ended = ends_program(c.run);
    ASSERT_EQ(errors_.size(), 1u);
    const rt::ErrorCall& e = errors_[0];
    EXPECT_EQ(e.cls, c.cls);
    EXPECT_EQ(e.info, c.info);
    if (c.cls == rt::ErrorClass::kOpen) {
      EXPECT_EQ(e.model, c.model);
      ASSERT_FALSE(e.operands.empty());
      EXPECT_EQ(e.operands[0].str, c.file);
      EXPECT_EQ(rt::dos_error(), c.dos_error);
      // After a failed open, no index controls the area.
      EXPECT_EQ(rt::current_area().controlling(), nullptr);
    }
    EXPECT_EQ(ended, c.ends);
    rt::reset_errors();
    // These recorders end the program for every class except open error. The key-error row, whose
    // class the fixture's recorder would not end on, therefore ends as it expects.
    for (rt::ErrorClass cls : {rt::ErrorClass::kExpr, rt::ErrorClass::kUndef, rt::ErrorClass::kMisc,
                               rt::ErrorClass::kOpen, rt::ErrorClass::kDb})
      rt::set_error_procedure(cls, [this, cls](const rt::ErrorCall& call) {
        errors_.push_back(call);
        if (cls != rt::ErrorClass::kOpen) rt::end_program(1);
        return Value::boolean(false);
      });
  }
  // No failed build may leave a temporary file, and X.NTX must not be created.
  EXPECT_TRUE(files_starting("~NTX").empty()) << "no temporary file is left behind";
  EXPECT_FALSE(fs::exists(root_ / "X.NTX"));
}

TEST_F(IndexCommands, ARetriedOpenErrorOpensOnceTheFileIsThere) {
  rt::index_on("uppe(name)", "NAME");
  rt::close_indexes();
  const std::string good = host_bytes("NAME.NTX");
  fs::remove(root_ / "NAME.NTX");
  // One retry is allowed: the handler puts the file back and returns true the first time only.
  retries_left_ = 1;
  rt::set_error_procedure(rt::ErrorClass::kOpen, [&](const rt::ErrorCall& call) {
    errors_.push_back(call);
    write_host("NAME.NTX", good);  // the user puts the file back, then answers Y
    return Value::boolean(retries_left_-- > 0);
  });
  rt::set_index({"NAME"});
  // The retry succeeds, so only one error was recorded.
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_EQ(rt::index_key(0), "uppe(name)");
  EXPECT_EQ(name_here(), "Archer");
}

TEST_F(IndexCommands, ARebuildLeavesTheOldFileOrTheNewOneNeverAHalf) {
  rt::index_on("uppe(name)", "NAME");
  const std::string old_bytes = host_bytes("NAME.NTX");
  rt::close_indexes();

  // The program ends in the middle of keying: the old file stays.
  EXPECT_TRUE(ends_program([] { rt::index_on("uppe(name)+str(1/(recno()-4),1)", "NAME"); }));
  EXPECT_EQ(host_bytes("NAME.NTX"), old_bytes);
  EXPECT_TRUE(files_starting("~NTX").empty());

  // The disk takes no more than the old file's size: the continue prompt shows "disk full"
  // (the test has no key to answer it) and the old file stays.
  for (int i = 0; i < 300; ++i) add({{"NAME", Value::chr("Filler " + std::to_string(i))}});
  struct sigaction ignore {}, previous {};
  // Exceeding RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. Ignoring the
  // signal makes the write fail instead.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = old_bytes.size();
  setrlimit(RLIMIT_FSIZE, &small);
  bool stopped = false;
  // The continue prompt may run out of keys, or the program may end; either counts as stopped.
  try {
    rt::index_on("uppe(vendor)+uppe(name)", "NAME");
  } catch (const pc::InputExhausted&) {
    stopped = true;
  } catch (const rt::ProgramEnd&) {
    stopped = true;
  }
  // The limit and the signal handler are restored before any further file is written.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_TRUE(stopped);
  EXPECT_NE(console_->row_text(0).find("disk full"), std::string::npos) << console_->row_text(0);
  EXPECT_EQ(host_bytes("NAME.NTX"), old_bytes);
  EXPECT_TRUE(files_starting("~NTX").empty());

  // A rebuild that completes replaces the file whole.
  rt::index_on("uppe(vendor)", "name");
  EXPECT_EQ(rt::index_key(0), "uppe(vendor)");
  EXPECT_TRUE(check("NAME.NTX", rt::current_area().record_count()).ok());
  EXPECT_TRUE(files_starting("~NTX").empty());
  EXPECT_FALSE(fs::exists(root_ / "name.NTX") && fs::exists(root_ / "NAME.NTX")) << "one file, whatever the case";
}

TEST_F(IndexCommands, DamagedIndexFilesAreRefusedOrReportedAsCorrupted) {
  // 200 filler records make the index larger than 4 KB, as the assert checks.
  for (int i = 0; i < 200; ++i) add({{"NAME", Value::chr("Filler " + std::to_string(i))}});
  rt::index_on("uppe(name)", "NAME");
  rt::close_indexes();
  const std::string good = host_bytes("NAME.NTX");
  ASSERT_GT(good.size(), 4u * 1024u);
  struct Case {
    const char* what;
    std::string bytes;
    bool opens;
  };
  std::string looped = good;
  // The root's first child made to point at the root itself.
  const auto* g = reinterpret_cast<const uint8_t*>(good.data());
  // The root page's offset is read from header bytes 4 to 7. The root page's bytes 2 and 3 give
  // the first entry's offset, and that entry's first four bytes are overwritten with the root's
  // offset.
  const uint32_t root = rt::ntx::get32(g + 4);
  rt::ntx::put32(reinterpret_cast<uint8_t*>(looped.data()) + root + rt::ntx::get16(g + root + 2), root);
  // The first two files open, then fail with a corrupted index while walking. The last two are
  // refused at open time.
  const Case cases[] = {
      {"cut after the root", good.substr(0, 2048), true},
      {"child loops to the root", looped, true},
      {"header only half there", good.substr(0, 500), false},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_host("NAME.NTX", c.bytes);
    errors_.clear();
    const bool ended = ends_program([&] {
      rt::set_index({"NAME"});
      walk();
    });
    ASSERT_FALSE(errors_.empty());
    if (c.opens) {
      EXPECT_TRUE(ended);
      EXPECT_EQ(errors_.back().info, "index file corrupted");
    } else {
      EXPECT_FALSE(ended);
      EXPECT_EQ(errors_.back().info, "open error");
    }
    rt::reset_errors();
    // After reset_errors, recorders are installed again: open errors are recorded and not retried,
    // and DB errors end the program.
    rt::set_error_procedure(rt::ErrorClass::kOpen, [this](const rt::ErrorCall& call) {
      errors_.push_back(call);
      return Value::boolean(false);
    });
    rt::set_error_procedure(rt::ErrorClass::kDb, [this](const rt::ErrorCall& call) {
      errors_.push_back(call);
      rt::end_program(1);
      return Value::boolean(false);
    });
    // Closing the index before the next case lets write_host replace the file.
    rt::close_indexes();
  }
}

}  // namespace
}  // namespace index_test

namespace index_test {
namespace {

TEST_F(IndexTest, AnEmptyTableGivesAValidEmptyIndex) {
  make_table("EMPTY", {{"NAME", 'C', 12, 0}, {"RELDATE", 'D', 8, 0}});
  for (const char* key : {"uppe(name)", "reldate"}) {
    rt::index_on(key, "EMPTY");
    rt::ntx::MemoryPageIo io(host_bytes("EMPTY.NTX"));
    // An index over zero records must check clean with no entries.
    auto report = rt::ntx::check_index(io, {0u, true});
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(report.entries, 0u);
    rt::WorkArea& a = rt::current_area();
    EXPECT_TRUE(a.eof());
    // A soft seek on the empty index finds nothing and stays at end of file.
    rt::index_settings().soft_seek = true;
    rt::seek(rt::Value::chr("A"));
    EXPECT_FALSE(a.found());
    EXPECT_TRUE(a.eof());
    // The first record appended while the index is open goes into it.
    a.append_blank();
    a.replace("NAME", rt::Value::chr("Optima"));
    a.flush();
    // "OPT" matches Optima under the name key. The record's date is blank, and under the date key
    // an empty search is expected to find it.
    rt::seek(rt::Value::chr(std::string(key) == "reldate" ? "" : "OPT"));
    EXPECT_TRUE(a.found());
    // Closing, deleting and recreating EMPTY makes the next key start from zero records again.
    rt::close_area();
    fs::remove(root_ / "EMPTY.DBF");
    make_table("EMPTY", {{"NAME", 'C', 12, 0}, {"RELDATE", 'D', 8, 0}});
  }
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
}  // namespace index_test
