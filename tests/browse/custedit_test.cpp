// The record screen: its rows placed after the table's own field widths, the vendor status
// texts, the disk and file part, the memo lines, and the keys that step through the entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/custedit.h"
#include "runtime/expr/value.h"
#include "runtime/screen/colour.h"
#include "runtime/index/index.h"
#include "runtime/tables/workarea.h"
#include "tests/browse/browse_fixture.h"

namespace browse_test {
namespace {

using test_support::Ending;

// Texts joined by one blank, the way the screen places a label or value after another.
std::string joined(const std::vector<std::string>& parts) {
  // For example, {"Name", "X"} gives "Name X"; empty parts still add a separating blank.
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : " ") + p;
  return s;
}

// s must be no longer than width.
std::string padded(const std::string& s, uint32_t width) { return s + std::string(width - s.size(), ' '); }

uint32_t width_of(const Catalogue& s, const char* name) {
  for (const auto& f : s.fields)
    if (f.name == name) return f.width;
  // 0 when the field is not in the list.
  return 0;
}

// Values chosen to fit the default widths, with a library file, disk 7 and both dates set.
Entry sample() {
  Entry e;
  e.name = "Gothic Pro";
  e.vendor = "Quill Type";
  e.type = "Serif";
  e.catname = "GOTHPRO";
  e.disknum = 7;
  e.filesize = 40960;
  e.reldate = day(1994, 3, 15);
  e.adddate = day(1995, 11, 2);
  e.descriptio = "A bold display face.";
  return e;
}

// Shows the current entry of the catalogue in name order; the run stops at the first key wait
// after the given keys.
test_support::RunResult show(BrowsePc& pc, const std::vector<std::string>& keys = {}) {
  // Keys are queued before the run, so the screen reads them as its first keys.
  for (const auto& k : keys) pc.press(k);
  return pc.run([] {
    rt::select(1);
    // Name order makes the steps between entries follow the alphabet.
    rt::set_index({"NAME"});
    browse::CUSTEDIT();
  });
}

TEST(RecordScreen, RowsFollowTheTablesFieldWidths) {
  // Widths other than the demo table's: every value must start right after the one before.
  Catalogue s;
  s.fields = catalogue_fields();
  // Widths differ from the defaults, so a label placed at a fixed column would show up as a
  // mismatch.
  for (auto& f : s.fields) {
    if (f.name == "NAME") f.width = 24;
    if (f.name == "VENDOR") f.width = 26;
    if (f.name == "ADDRESS2") f.width = 25;
    if (f.name == "PRICE") f.width = 12;
    if (f.name == "FILESIZE") f.width = 7;
  }
  Entry e = sample();
  s.entries = {e};
  BrowsePc pc(s);
  ASSERT_EQ(show(pc).ending, Ending::kInputExhausted);

  const std::string title = " The TrueType Shareware Catalog ";
  EXPECT_EQ(pc.cells(0, 24, 24 + int(title.size()) - 1), title);
  EXPECT_EQ(pc.cells(0, 0, 1), "\xC9\xCD");
  EXPECT_EQ(pc.cells(24, 78, 79), "\xCD\xBC");

  const auto w = [&](const char* n) { return width_of(s, n); };
  struct RowCase {
    int row;
    std::string text;  // from column 3
  };
  // Each row's expected text starts at column 3. The dates come out as MM/DD/YY, so 2 Nov 1995 is
  // "11/02/95". The disk number is right-aligned in 3 and the size in the 7 of FILESIZE, giving "
  // 40960".
  const std::vector<RowCase> rows = {
      {2, joined({"Name", padded(e.name, w("NAME")), "On ORV disk#", "  7", "Filename", padded(e.catname, 8)})},
      {3, joined({"Vendor ", padded(e.vendor, w("VENDOR")), std::string(29, ' ')})},
      {4, joined({"Address", padded(e.address1, w("ADDRESS1"))})},
      {5, joined({"       ", padded(e.address2, w("ADDRESS2")), "Entry last updated", "11/02/95"})},
      {6, joined({"       ", padded(e.address3, w("ADDRESS3")), padded(e.country, w("COUNTRY"))})},
      {7, joined({"Phone", padded(e.phones, w("PHONES"))})},
      {8, joined({"Price", padded(e.price, w("PRICE")), "Released", "03/15/94", "ZIP file size", "  40960"})},
      {9, joined({"Type", padded(e.type, w("TYPE"))})},
  };
  // Exactly the expected text's length is compared, from column 3 to 2 + its size.
  for (const RowCase& r : rows) EXPECT_EQ(pc.cells(r.row, 3, 2 + int(r.text.size())), r.text) << "row " << r.row;

  // Labels in the standard colour, values like input fields in the enhanced one.
  EXPECT_EQ(pc.attr(2, 3), 0x17);
  EXPECT_EQ(pc.attr(2, 8), rt::enhanced_attribute());
  EXPECT_NE(rt::enhanced_attribute(), 0x17);
  // The column of "Released": 3, plus "Price" and a blank (6), plus the PRICE width 12, plus one
  // blank, gives 22.
  EXPECT_EQ(pc.attr(8, 3 + 6 + int(w("PRICE")) + 1), 0x17);  // "Released"

  // Row 10 from 3 to 76 is the 74-column memo line, padded with blanks.
  EXPECT_EQ(pc.cells(10, 3, 76), padded(e.descriptio, 74));
  EXPECT_EQ(pc.attr(10, 3), 0x70);
  EXPECT_EQ(pc.cells(23, 1, 77), browse::kRecordKeys);
  EXPECT_EQ(std::string(browse::kRecordKeys).size(), 77u);
  EXPECT_EQ(pc.attr(23, 1), 0x70);
  // No advert, so the heading row of the additional information stays blank.
  EXPECT_TRUE(pc.row_blank(14, 3, 78));
}

// Codes Y and unknown ones such as Q show 29 blanks; the others show a fixed 29-character text at
// columns 42..70 of the vendor row.
TEST(RecordScreen, VendorStatusFollowsTheVendor) {
  const struct {
    const char* code;
    std::string shown;
  } cases[] = {{"Y", std::string(29, ' ')},          {"N", "Last known data for vendor   "},
               {"M", "Moved, no forwarding address "}, {"U", "Vendor unknown to Post Office"},
               {"O", "Vendor out of business       "}, {"Q", std::string(29, ' ')}};
  for (const auto& c : cases) {
    Catalogue s;
    Entry e = sample();
    e.goodaddres = c.code;
    s.entries = {e};
    BrowsePc pc(s);
    ASSERT_EQ(show(pc).ending, Ending::kInputExhausted);
    EXPECT_EQ(pc.cells(3, 42, 70), c.shown) << c.code;
  }
}

// Row 2 from column 39 to 78 is 40 columns. A blank CATNAME shows nothing in either edition. The
// UPDATE edition shows the main library file for disk 0 and the update disk otherwise.
TEST(RecordScreen, DiskAndFilePart) {
  const struct {
    std::string catname;
    bool update;
    int disknum;
    std::string after_name;  // row 2 from column 39 to 78
  } cases[] = {
      {"", false, 7, ""},
      {"", true, 0, ""},
      {"GOTHPRO", false, 0, "On ORV disk#   0 Filename GOTHPRO "},
      {"GOTHPRO", true, 0, " Main library file name: GOTHPRO "},
      {"GOTHPRO", true, 12, "Update Disk  12 Filename GOTHPRO "},
  };
  for (const auto& c : cases) {
    Catalogue s;
    s.update = c.update;
    Entry e = sample();
    e.catname = c.catname;
    e.disknum = c.disknum;
    s.entries = {e};
    BrowsePc pc(s);
    ASSERT_EQ(show(pc).ending, Ending::kInputExhausted);
    EXPECT_EQ(pc.cells(2, 39, 78), padded(c.after_name, 40)) << c.catname << c.update << c.disknum;
  }
}

TEST(RecordScreen, MultiLibraryEditionShowsTheLibrary) {
  Catalogue s;
  s.multilib = true;
  s.fields.push_back({"LIBRARY", 'C', 12, 0});
  s.entries = {sample()};
  BrowsePc pc(s);
  auto r = pc.run([] {
    rt::select(1);
    // Writes to the record current after the fill, the only entry, before the screen draws it.
    rt::current_area().replace("LIBRARY", rt::Value::chr("FONTS2"));
    browse::CUSTEDIT();
  });
  ASSERT_EQ(r.ending, Ending::kInputExhausted);
  const std::string address = padded(sample().address1, width_of(s, "ADDRESS1"));
  // The end column is 3, plus "Address" and a blank (8), plus the address and a blank, plus
  // "Library" and a blank (8), plus 12 for the value, minus 1.
  EXPECT_EQ(pc.cells(4, 3, 3 + 7 + 1 + int(address.size()) + 1 + 7 + 1 + 12 - 1),
            joined({"Address", address, "Library", padded("FONTS2", 12)}));
}

TEST(RecordScreen, MemoLinesAndAdditionalInformation) {
  Catalogue s;
  Entry a = sample();
  a.name = "Alpha";
  // Three 60-character words cannot share a 74-column line, so each starts a line: a's on row 10,
  // b's on 11, c's with " end" (64 characters) on 12.
  a.descriptio = std::string(60, 'a') + " " + std::string(60, 'b') + " " + std::string(60, 'c') + " end";
  // CR LF in the advert splits it into rows 15 and 16.
  a.advert = "Call now.\r\nSecond line";
  Entry b = sample();
  b.name = "Beta";
  b.descriptio = "Short.";
  b.advert = "   ";  // blanks only: no additional information
  s.entries = {a, b};
  BrowsePc pc(s);
  ASSERT_EQ(show(pc).ending, Ending::kInputExhausted);
  EXPECT_EQ(pc.cells(10, 3, 76), padded(std::string(60, 'a'), 74));
  EXPECT_EQ(pc.cells(12, 3, 76), padded(std::string(60, 'c') + " end", 74));
  EXPECT_EQ(pc.cells(14, 20, 50), "Additional Product Information:");
  EXPECT_EQ(pc.cells(15, 3, 76), padded("Call now.", 74));
  EXPECT_EQ(pc.cells(16, 3, 76), padded("Second line", 74));
  EXPECT_EQ(pc.attr(15, 3), 0x70);

  // The next entry's shorter description blanks what the longer one left, and no heading shows.
  BrowsePc pc2(s);
  // The pc2 screen steps from Alpha to Beta with "n", so the shorter texts must overwrite what
  // Alpha's drawing left.
  ASSERT_EQ(show(pc2, {"n"}).ending, Ending::kInputExhausted);
  EXPECT_EQ(pc2.current("NAME"), "Beta");
  EXPECT_EQ(pc2.cells(10, 3, 76), padded("Short.", 74));
  for (int row = 11; row <= 13; ++row) EXPECT_TRUE(pc2.row_blank(row, 3, 76)) << row;
  for (int row = 14; row <= 22; ++row) EXPECT_TRUE(pc2.row_blank(row, 3, 78)) << row;
}

// Copies of the sample differing only in name.
std::vector<Entry> named(std::initializer_list<const char*> names) {
  std::vector<Entry> v;
  for (const char* n : names) {
    Entry e = sample();
    e.name = n;
    v.push_back(e);
  }
  return v;
}

// Records are stored Charlie, Alpha, Delta, Bravo, so name order differs from record order: Alpha,
// Bravo, Charlie, Delta. An empty shown marks the end message still on screen.
TEST(RecordScreenKeys, StepThroughTheOrder) {
  const struct {
    std::vector<std::string> keys;
    std::string shown;   // entry on screen at the next key wait
    std::string row23;   // from column 1
  } cases[] = {
      {{}, "Alpha", browse::kRecordKeys},
      {{"n", "N", "Down"}, "Delta", browse::kRecordKeys},
      {{"Enter", "PgDn"}, "Charlie", browse::kRecordKeys},
      {{"End", "p", "P"}, "Bravo", browse::kRecordKeys},
      {{"End", "Up", "PgUp"}, "Bravo", browse::kRecordKeys},
      {{"p"}, "Alpha", browse::kRecordKeys},  // at the first entry: silently stays
      {{"End", "Home"}, "Alpha", browse::kRecordKeys},
      {{"End", "n"}, "", "Last matching entry. Strike any key to continue..."},
      {{"End", "n", "q"}, "Delta", browse::kRecordKeys},
      {{"m", "Esc"}, "Alpha", browse::kRecordKeys},  // the memo window returns to the screen
      {{"v", "Esc", "c", "Esc", "Esc", "?"}, "Alpha", browse::kRecordKeys},  // Esc at the location question and at both copy questions
  };
  for (const auto& c : cases) {
    Catalogue s;
    s.entries = named({"Charlie", "Alpha", "Delta", "Bravo"});
    BrowsePc pc(s);
    ASSERT_EQ(show(pc, c.keys).ending, Ending::kInputExhausted);
    // Row 23 from column 1 to 78 is 78 columns; the expected text is padded with blanks to that.
    const std::string row23 = c.row23 + std::string(size_t(78 - int(c.row23.size())), ' ');
    EXPECT_EQ(pc.cells(23, 1, 78).substr(0, c.row23.size()), c.row23);
    if (!c.shown.empty()) {
      EXPECT_EQ(pc.current("NAME"), c.shown);
      EXPECT_EQ(pc.cells(2, 8, 8 + int(c.shown.size()) - 1), c.shown);
    } else {
      EXPECT_EQ(pc.cells(23, 1, 78), row23);  // the message row is blanked first
    }
  }
}

TEST(RecordScreenKeys, MoreInformationScrollsTheAdvertOnly) {
  Catalogue s;
  Entry e = sample();
  // Twelve CR LF lines, more than the eight rows of the window from 15 to 22.
  for (int i = 1; i <= 12; ++i) e.advert += "Line " + std::to_string(i) + "\r\n";
  s.entries = {e};
  BrowsePc pc(s);
  ASSERT_EQ(show(pc, {"m", "Ctrl-PgDn"}).ending, Ending::kInputExhausted);
  // The window on rows 15 to 22 has moved to the end of the text; the rest of the screen stays.
  std::string window;
  for (int row = 15; row <= 22; ++row) window += pc.cells(row, 3, 76);
  EXPECT_NE(window.find("Line 12"), std::string::npos);
  EXPECT_EQ(window.find("Line 1 "), std::string::npos);
  EXPECT_EQ(pc.cells(2, 3, 6), "Name");
  EXPECT_TRUE(pc.row_blank(23, 79, 79) == false);  // the frame is still there
  pc.press({"Esc", "x"});
  EXPECT_EQ(pc.run([] {}).ending, Ending::kReturned);
}

TEST(RecordScreenKeys, LeavingKeysAndTypeAhead) {
  for (const char* key : {"x", "X", "Esc"}) {
    Catalogue s;
    s.entries = named({"Alpha", "Bravo"});
    BrowsePc pc(s);
    // The screen discards this type-ahead, so the first key it reads is the queued "n".
    pc.type_ahead("x");  // typed before the screen was shown: discarded
    auto r = show(pc, {"n", key});
    EXPECT_EQ(r.ending, Ending::kReturned) << key;
    EXPECT_EQ(pc.current("NAME"), "Bravo");
  }
}

TEST(RecordScreenKeys, AtTheEndOfTheTableReturnsAtOnce) {
  Catalogue s;
  s.entries = named({"Alpha"});
  BrowsePc pc(s);
  auto r = pc.run([] {
    rt::select(1);
    // Skipping past the last record leaves the table at its end, where the screen returns without
    // drawing anything.
    rt::current_area().go_bottom();
    rt::current_area().skip(1);
    browse::CUSTEDIT();
  });
  EXPECT_EQ(r.ending, Ending::kReturned);
  for (int row = 0; row < 25; ++row) EXPECT_TRUE(pc.row_blank(row, 0, 79)) << row;
}

// Bravo and Delta get another vendor; the cases show that the filter admits the other three, whose
// vendor is "Quill Type", and that every step passes over the two.
TEST(RecordScreenKeys, FilterLimitsStepsAndEnds) {
  Catalogue s;
  s.entries = named({"Alpha", "Bravo", "Charlie", "Delta", "Echo"});
  s.entries[1].vendor = "Other";
  s.entries[3].vendor = "Other";
  const struct {
    std::vector<std::string> keys;
    std::string shown;
  } cases[] = {{{"n"}, "Charlie"}, {{"n", "n"}, "Echo"}, {{"End", "p"}, "Charlie"}, {{"End", "Home"}, "Alpha"},
               {{"End", "n", "z"}, "Echo"}};
  for (const auto& c : cases) {
    BrowsePc pc(s);
    for (const auto& k : c.keys) pc.press(k);
    auto r = pc.run([] {
      rt::select(1);
      rt::set_index({"NAME"});
      rt::current_area().set_filter("vendor='Quill'");
      // go_top after setting the filter moves to the first entry that the filter admits before the
      // screen starts.
      rt::current_area().go_top();
      browse::CUSTEDIT();
    });
    ASSERT_EQ(r.ending, Ending::kInputExhausted);
    EXPECT_EQ(pc.current("NAME"), c.shown);
  }
}

}  // namespace
}  // namespace browse_test
