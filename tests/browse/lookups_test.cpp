// The main menu's lookups: where each one starts the record screen, its not-found message,
// Esc in the search field, and the free-text search's filter.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/expr/value.h"
#include "runtime/expr/variables.h"
#include "runtime/tables/workarea.h"
#include "shell/lookups.h"
#include "tests/browse/browse_fixture.h"

namespace browse_test {
namespace {

using test_support::Ending;

constexpr const char* kNotFound = "Not found; Strike any key to continue...";
constexpr const char* kKeysHelp = "N,PgDn,CR-Next";

Entry entry(const char* name, const char* vendor, const char* type, const char* catname) {
  Entry e;
  e.name = name;
  e.vendor = vendor;
  e.type = type;
  e.catname = catname;
  return e;
}

Catalogue catalogue() {
  Catalogue c;
  c.entries = {entry("Zeta Sans", "Bolt Fonts", "Sans Serif", "ZETA"),
               entry("World Script", "acme type", "Script", "WORLD"),
               entry("Alpha Gothic", "Quill", "Sans Serif", ""),
               entry("woodland", "Zephyr", "Decorative", "wood"),
               entry("Roman Old", "Acme Type", "Serif", "ROMAN")};
  c.types = {{"DECORATIVE", "Ornamental faces."}, {"SANS", "Faces without serifs."},
             {"SCRIPT", "Handwriting faces."}, {"SERIF", "Faces with serifs."}, {"SYMBOL", "Pictures."}};
  return c;
}

bool on_record_screen(BrowsePc& pc) { return pc.row_bytes(23).substr(1, 14) == kKeysHelp; }

TEST(TextLookups, WhereTheRecordScreenStarts) {
  const struct {
    char choice;
    std::string typed;   // then Enter
    std::string shown;   // "" when not found
  } cases[] = {
      {'1', "", "Alpha Gothic"},   // blank: the first name
      {'1', "wo", "woodland"},     // case folded both ways
      {'1', "WOR", "World Script"},
      {'1', "q", ""},
      {'2', "acme", "World Script"},  // the first vendor beginning ACME
      {'2', "", "World Script"},      // blank: the first vendor in order (ACME TYPE, then by record)
      {'4', "roman", "Roman Old"},
      {'4', "wood", ""},              // library names are stored in capitals; a lower-case one is never found
      {'4', "", "Alpha Gothic"},      // blank CATNAME sorts first
  };
  for (const auto& c : cases) {
    BrowsePc pc(catalogue());
    pc.type(c.typed);
    pc.press("Enter");
    auto r = pc.run([&] { shell::text_lookup(c.choice); });
    ASSERT_EQ(r.ending, Ending::kInputExhausted);
    const std::string label = std::string(1, c.choice) + " '" + c.typed + "'";
    if (c.shown.empty()) {
      EXPECT_EQ(pc.row_bytes(23).substr(5, 40), kNotFound) << label;
      EXPECT_FALSE(on_record_screen(pc)) << label;
    } else {
      EXPECT_TRUE(on_record_screen(pc)) << label;
      EXPECT_EQ(pc.current("NAME"), c.shown) << label;
    }
  }
}

TEST(TextLookups, BlankVendorStartsAtTheFirstVendor) {
  BrowsePc pc(catalogue());
  pc.press({"Enter", "n"});
  ASSERT_EQ(pc.run([] { shell::text_lookup('2'); }).ending, Ending::kInputExhausted);
  // ACME TYPE (two entries, in record order), then BOLT FONTS ...
  EXPECT_EQ(pc.current("NAME"), "Roman Old");
}

TEST(TextLookups, PromptsAndEsc) {
  const struct {
    char choice;
    std::string prompt, hint;
  } cases[] = {
      {'1', "Enter first few letters of the program's name: ", "(Leave blank to browse programs starting from first)"},
      {'2', "Enter the first few letters of the vendor's name: ", "(Leave blank to browse starting from first vendor)"},
      {'4', "Enter first few letters of the programs' library name: ",
       "(Leave blank to browse starting with first file)"},
  };
  for (const auto& c : cases) {
    BrowsePc pc(catalogue());
    pc.type("ze");
    pc.press("Esc");
    auto r = pc.run([&] { shell::text_lookup(c.choice); });
    EXPECT_EQ(r.ending, Ending::kReturned) << c.choice;  // no viewer, no message
    EXPECT_EQ(pc.row_bytes(21).substr(2, c.prompt.size()), c.prompt);
    // The field follows the prompt after one blank.
    EXPECT_EQ(pc.row_bytes(21).substr(2 + c.prompt.size() + 1, 2), "ze");
    EXPECT_EQ(pc.row_bytes(22).substr(5, c.hint.size()), c.hint);
    EXPECT_NE(pc.row_bytes(23).substr(5, 9), "Not found");
  }
}

TEST(DateLookups, ProposedBlankAndPastTheEnd) {
  const int32_t t = today();
  Catalogue c = catalogue();
  const int32_t dates[] = {t - 400, t - 100, t - 10, t - 181, t - 179};
  for (size_t i = 0; i < c.entries.size(); ++i) c.entries[i].reldate = c.entries[i].adddate = dates[i];
  const struct {
    char choice;
    std::vector<std::string> keys;
    std::string shown;  // "" when the viewer returns at once
    std::string row23;  // start of row 23 from column 1
  } cases[] = {
      {'5', {"Enter"}, "Roman Old", kKeysHelp},        // today - 179 is the first on or after today - 180
      {'6', {"Enter", "n"}, "World Script", kKeysHelp},
      {'5', {"Ctrl-Y", "Enter"}, "Alpha Gothic", kKeysHelp},  // blank: the most recent
      {'6', {"Ctrl-Y", "Enter", "n"}, "", "Last matching entry. Strike any key to continue..."},
  };
  for (const auto& k : cases) {
    BrowsePc pc(c);
    for (const auto& key : k.keys) pc.press(key);
    auto r = pc.run([&] { shell::date_lookup(k.choice); });
    ASSERT_EQ(r.ending, Ending::kInputExhausted);
    if (!k.shown.empty()) {
      EXPECT_EQ(pc.current("NAME"), k.shown) << k.choice;
    }
    EXPECT_EQ(pc.row_bytes(23).substr(1, k.row23.size()), k.row23) << k.choice;
  }

  // Accepting the proposed date when every entry is older: the viewer returns at once.
  Catalogue old = c;
  for (Entry& e : old.entries) e.reldate = t - 200;
  BrowsePc pc(old);
  pc.press("Enter");
  auto r = pc.run([&] { shell::date_lookup('5'); });
  EXPECT_EQ(r.ending, Ending::kReturned);
  for (int row = 0; row < 25; ++row) EXPECT_TRUE(pc.row_blank(row, 0, 79)) << row;

  BrowsePc shown(c);
  ASSERT_EQ(shown.run([] { shell::date_lookup('6'); }).ending, Ending::kInputExhausted);
  EXPECT_EQ(shown.row_bytes(21).substr(2, 28), "Enter date to start search: ");
  EXPECT_EQ(shown.row_bytes(21).substr(31, 8), rt::display(rt::Value::day(t - 180)));  // proposed
  EXPECT_EQ(shown.row_bytes(22).substr(5, 39), "(Leave blank to start from most recent)");
}

TEST(FreeTextSearch, MatchesAcrossFieldsAndSteps) {
  Catalogue c = catalogue();
  c.entries[1].name = "World Script Extra Bold Ital";  // 28 of 30 characters
  c.entries[1].descriptio = "A flowing hand.";
  c.entries[3].advert = "Also in BOLD.";
  const struct {
    std::string typed;
    std::vector<std::string> then;
    std::string shown;  // "" when not found
  } cases[] = {
      {"world script", {}, "World Script Extra Bold Ital"},
      {"OLD ITAL  ACME", {}, "World Script Extra Bold Ital"},  // the name's filling blanks, then the vendor
      {"wood    1 MAIN", {}, "woodland"},  // CATNAME then ADDRESS1
      {"in bold", {}, "woodland"},         // the additional information
      {"acme type", {"n"}, "Roman Old"},   // steps only through matching entries
      {"acme type", {"n", "n"}, ""},       // then the last matching entry
      {"", {}, ""},                        // a blank field matches nothing
      {"no such thing", {}, ""},
  };
  for (const auto& k : cases) {
    BrowsePc pc(c);
    pc.type(k.typed);
    pc.press("Enter");
    for (const auto& key : k.then) pc.press(key);
    std::string filter_after;
    auto r = pc.run([&] {
      shell::free_text_search();
      filter_after = rt::area(1).filter_text();
    });
    if (k.shown.empty() && k.then.empty()) {
      ASSERT_EQ(r.ending, Ending::kInputExhausted) << k.typed;
      EXPECT_EQ(pc.row_bytes(22).substr(5, 40), kNotFound) << k.typed;
      pc.press("z");
      EXPECT_EQ(pc.run([] {}).ending, Ending::kReturned);
    } else if (k.shown.empty()) {
      EXPECT_EQ(pc.row_bytes(23).substr(1, 27), "Last matching entry. Strike") << k.typed;
    } else {
      ASSERT_EQ(r.ending, Ending::kInputExhausted) << k.typed;
      EXPECT_EQ(pc.current("NAME"), k.shown) << k.typed;
    }
  }

  // Leaving the viewer removes the filter.
  BrowsePc pc(c);
  pc.type("acme");
  pc.press({"Enter", "x"});
  std::string filter_after = "?";
  ASSERT_EQ(pc.run([&] {
              shell::free_text_search();
              filter_after = rt::area(1).filter_text();
            }).ending,
            Ending::kReturned);
  EXPECT_EQ(filter_after, "");
}

TEST(FreeTextSearch, FieldTakesFifteenCharacters) {
  BrowsePc pc(catalogue());
  pc.type("abcdefghijklmnopqrst");
  pc.press("Esc");
  std::string text;
  ASSERT_EQ(pc.run([&] { shell::free_text_search(); }).ending, Ending::kReturned);
  EXPECT_EQ(pc.row_bytes(21).substr(5, 48), "Enter characters, word, or phrase to search for:");
  EXPECT_EQ(pc.row_bytes(21).substr(54, 16), "abcdefghijklmno ");
}

}  // namespace
}  // namespace browse_test

namespace browse_test {
namespace {

TEST(UpdateReview, StepsOnlyThroughEntriesOnUpdateDisks) {
  Catalogue c = catalogue();
  c.update = true;
  const int disks[] = {0, 3, 0, 5, 0};
  for (size_t i = 0; i < c.entries.size(); ++i) c.entries[i].disknum = disks[i];
  BrowsePc pc(c);
  pc.press("z");  // after the note
  ASSERT_EQ(pc.run([] {
              rt::select(1);
              shell::review_updates();
            }).ending,
            Ending::kInputExhausted);
  // The record screen opens at the first entry on a disk in the order in force (names).
  EXPECT_EQ(pc.current("NAME"), "woodland");
  EXPECT_EQ(pc.cells(2, 39, 68), "Update Disk   5 Filename wood ");

  BrowsePc note(c);
  ASSERT_EQ(note.run([] { shell::review_updates(); }).ending, Ending::kInputExhausted);
  EXPECT_EQ(note.cells(5, 5, 63), "Note that some new files may be old ones we just collected.");
  EXPECT_EQ(note.cells(6, 10, 38), "Strike any key to continue...");

  BrowsePc steps(c);
  steps.press({"z", "n", "n"});
  ASSERT_EQ(steps.run([] { shell::review_updates(); }).ending, Ending::kInputExhausted);
  EXPECT_EQ(steps.cells(23, 1, 20), "Last matching entry.");
  std::string filter = "?";
  BrowsePc leave(c);
  leave.press({"z", "x"});
  ASSERT_EQ(leave.run([&] {
              shell::review_updates();
              filter = rt::area(1).filter_text();
            }).ending,
            Ending::kReturned);
  EXPECT_EQ(filter, "");
}

}  // namespace
}  // namespace browse_test
