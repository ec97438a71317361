// The type picker: its screen, the buffered Down and Up on opening, letter jumps, scrolling,
// the hand-back of the type; and the type lookup that runs it in a loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browse/pickit.h"
#include "runtime/screen/key_input.h"
#include "runtime/tables/workarea.h"
#include "shell/lookups.h"
#include "tests/browse/browse_fixture.h"

namespace browse_test {
namespace {

using test_support::Ending;

std::string type_name(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "T%02d", i);
  return buf;
}

// `n` types T01 .. Tnn, stored in reverse so that record numbers differ from index order.
Catalogue types(int n) {
  Catalogue c;
  for (int i = n; i >= 1; --i) c.types.push_back({type_name(i), "Definition of " + type_name(i) + "."});
  return c;
}

uint32_t record_of(int i, int n) { return uint32_t(n - i + 1); }

std::string list_row(const BrowsePc& pc, int row) {
  std::string s = pc.cells(row, 2, 19);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int highlighted_row(const BrowsePc& pc) {
  int found = -1;
  for (int row = 2; row <= 23; ++row)
    if (pc.attr(row, 2) == 0x70) found = found == -1 ? row : -2;
  return found;
}

struct Picked {
  std::string type;
  uint32_t record = 0;
  int last_key = 0;
};

test_support::RunResult pick(BrowsePc& pc, uint32_t open_at, Picked& out) {
  return pc.run([&] {
    std::string t(10, ' ');
    uint32_t r = open_at;
    browse::PICKIT(t, r);
    out = {t, r, rt::last_key()};
  });
}

TEST(TypePicker, ScreenOnOpening) {
  Catalogue c;
  c.types = {{"ARCHIVE", "Packers."}, {"BASIC", std::string(40, 'w') + " " + std::string(40, 'x') + " tail"},
             {"COMMS", "Modems."}};
  BrowsePc pc(c);
  Picked p;
  ASSERT_EQ(pick(pc, 2, p).ending, Ending::kInputExhausted);
  EXPECT_EQ(pc.cells(0, 1, 20), "     File Types     ");
  EXPECT_EQ(pc.cells(0, 26, 79), std::string(19, ' ') + "Type Description" + std::string(19, ' '));
  EXPECT_EQ(pc.attr(0, 1), 0x70);
  EXPECT_EQ(pc.cells(1, 1, 2), "\xC9\xCD");
  EXPECT_EQ(pc.cells(24, 19, 20), "\xCD\xBC");
  EXPECT_EQ(pc.cells(1, 26, 27), "\xDA\xC4");
  EXPECT_EQ(pc.cells(8, 78, 79), "\xC4\xD9");
  EXPECT_EQ(pc.cells(14, 26, 26), "\xC0");
  EXPECT_EQ(pc.cells(14, 69, 69), "\xD9");
  EXPECT_EQ(pc.cells(11, 28, 67), "Use arrow keys to highlight the type you");
  EXPECT_EQ(pc.cells(12, 28, 66), "want. Press <Enter> to select, <Esc> to");
  EXPECT_EQ(pc.cells(13, 28, 57), "exit without selecting a type.");
  EXPECT_EQ(pc.attr(11, 28), 0x1E);  // HI
  // Opening at BASIC: the buffered Down and Up leave it highlighted on the top row.
  EXPECT_EQ(list_row(pc, 2), "BASIC");
  EXPECT_EQ(list_row(pc, 3), "COMMS");
  EXPECT_EQ(highlighted_row(pc), 2);
  EXPECT_EQ(pc.cells(2, 28, 76), std::string(40, 'w') + std::string(9, ' '));
  EXPECT_EQ(pc.cells(3, 28, 76), std::string(40, 'x') + " tail" + std::string(4, ' '));
  EXPECT_EQ(pc.attr(2, 28), 0x17);  // NORM

  // Down to a type with a shorter description blanks the panel's other lines.
  BrowsePc pc2(c);
  pc2.press("Down");
  ASSERT_EQ(pick(pc2, 2, p).ending, Ending::kInputExhausted);
  EXPECT_EQ(highlighted_row(pc2), 3);
  EXPECT_EQ(pc2.cells(2, 28, 76), "Modems." + std::string(42, ' '));
  EXPECT_TRUE(pc2.row_blank(3, 28, 76));
}

TEST(TypePicker, KeysMoveTheHighlight) {
  const struct {
    int types;
    int open_at;  // type number
    std::vector<std::string> keys;
    std::string top;      // type on the top row
    int highlighted_row;
    std::string highlighted;
    int bells;
  } cases[] = {
      {5, 5, {}, "T04", 2, "T04", 0},  // at the last type: opens one before it, on the top row
      {5, 3, {}, "T03", 2, "T03", 0},
      {5, 1, {"Up"}, "T01", 2, "T01", 0},
      {5, 1, {"End"}, "T01", 6, "T05", 0},  // fewer than a page of types
      {5, 1, {"PgDn"}, "T01", 6, "T05", 0},
      {5, 4, {"PgUp"}, "T01", 2, "T01", 0},
      {5, 4, {"Home"}, "T01", 2, "T01", 0},
      {5, 4, {"Down", "Down"}, "T04", 3, "T05", 0},  // Down on the last type does nothing
      {30, 1, std::vector<std::string>(21, "Down"), "T01", 23, "T22", 0},
      {30, 1, std::vector<std::string>(22, "Down"), "T02", 23, "T23", 0},  // scrolls one line
      {30, 2, {"Up"}, "T01", 2, "T01", 0},  // Up on the top row scrolls back
      {30, 1, {"PgDn"}, "T09", 23, "T30", 0},  // near the end: the last full page
      {50, 1, {"PgDn"}, "T23", 2, "T23", 0},
      {50, 1, {"PgDn", "PgDn", "PgUp"}, "T07", 2, "T07", 0},  // the page before T29 .. T50
      {50, 1, {"End"}, "T29", 23, "T50", 0},
      {50, 10, {"t"}, "T01", 2, "T01", 0},
      {50, 10, {"z"}, "T10", 2, "T10", 1},  // nothing sorts after Z: bell, no change
  };
  for (const auto& k : cases) {
    BrowsePc pc(types(k.types));
    for (const auto& key : k.keys) pc.press(key);
    Picked p;
    ASSERT_EQ(pick(pc, record_of(k.open_at, k.types), p).ending, Ending::kInputExhausted);
    const std::string label = std::to_string(k.types) + " types from " + std::to_string(k.open_at);
    EXPECT_EQ(list_row(pc, 2), k.top) << label;
    EXPECT_EQ(highlighted_row(pc), k.highlighted_row) << label;
    if (k.highlighted_row > 0) {
      EXPECT_EQ(list_row(pc, k.highlighted_row), k.highlighted) << label;
    }
    // The panel describes the highlighted type.
    const std::string definition = "Definition of " + k.highlighted + ".";
    EXPECT_EQ(pc.cells(2, 28, 27 + int(definition.size())), definition) << label;
    EXPECT_EQ(pc.bells(), k.bells) << label;
  }
}

TEST(TypePicker, LetterAndDigitJumps) {
  Catalogue c;
  c.types = {{"COMMS", ""}, {"ARCHIVE", ""}, {"BASIC", ""}, {"3D", ""}};
  const struct {
    std::string key;
    std::string top;
    int bells;
  } cases[] = {{"b", "BASIC", 0}, {"B", "BASIC", 0}, {"3", "3D", 0}, {"4", "ARCHIVE", 0},
               {"bz", "BASIC", 1}, {"D", "BASIC", 1}};
  for (const auto& k : cases) {
    BrowsePc pc(c);
    pc.type(k.key);
    Picked p;
    ASSERT_EQ(pick(pc, 3, p).ending, Ending::kInputExhausted);  // opens at BASIC
    EXPECT_EQ(list_row(pc, 2), k.top) << k.key;
    EXPECT_EQ(highlighted_row(pc), 2) << k.key;
    EXPECT_EQ(pc.bells(), k.bells) << k.key;
  }
}

TEST(TypePicker, HandsBackTheHighlightedType) {
  for (const char* end : {"Enter", "Esc"}) {
    BrowsePc pc(types(5));
    pc.press({"Down", "Down", end});
    Picked p;
    ASSERT_EQ(pick(pc, record_of(1, 5), p).ending, Ending::kReturned);
    EXPECT_EQ(p.type, "T03" + std::string(15, ' ')) << end;
    EXPECT_EQ(p.record, record_of(3, 5)) << end;
    EXPECT_EQ(p.last_key, std::string(end) == "Esc" ? 27 : 13);
    // The picker's empty screen stays: frames and help, no list, no description.
    for (int row = 2; row <= 23; ++row) EXPECT_TRUE(pc.row_blank(row, 2, 19)) << row;
    EXPECT_TRUE(pc.row_blank(2, 28, 76));
    EXPECT_EQ(pc.cells(11, 28, 67), "Use arrow keys to highlight the type you");
  }
}

TEST(TypePicker, TypeNamesWiderThanTheListStayInsideIt) {
  const std::string wide = "Decorative Display Capitals";  // 27 of 30 characters
  Catalogue c;
  c.type_width = 30;
  c.types = {{"Art", "Drawings."}, {wide, "Headline faces."}};
  BrowsePc pc(c);
  pc.press("Down");
  Picked p;
  ASSERT_EQ(pick(pc, 1, p).ending, Ending::kInputExhausted);
  // The list shows 18 columns of each name, in NORM or, highlighted, in REVERSE; both boxes
  // keep their edges.
  EXPECT_EQ(pc.cells(2, 2, 19), "Art" + std::string(15, ' '));
  EXPECT_EQ(pc.cells(3, 2, 19), wide.substr(0, 18));
  EXPECT_EQ(pc.attr(3, 19), 0x70);
  for (int row = 2; row <= 3; ++row) {
    EXPECT_EQ(pc.cells(row, 20, 20), "\xBA") << row;
    EXPECT_EQ(pc.attr(row, 20), 0x17) << row;
    EXPECT_EQ(pc.cells(row, 26, 26), "\xB3") << row;
  }
  EXPECT_EQ(pc.cells(2, 28, 42), "Headline faces.");

  // The whole name is handed back for the lookup.
  BrowsePc picked(c);
  picked.press({"Down", "Enter"});
  ASSERT_EQ(pick(picked, 1, p).ending, Ending::kReturned);
  EXPECT_EQ(p.type, wide + "   ");
}

TEST(TypePicker, MultiLibraryEditionNamesTheLibrary) {
  Catalogue c;
  c.multilib = true;
  c.types = {{"SANS", "No serifs.", "FONTS2   "}};
  BrowsePc pc(c);
  Picked p;
  ASSERT_EQ(pick(pc, 1, p).ending, Ending::kInputExhausted);
  EXPECT_EQ(pc.cells(2, 28, 76), "FONTS2:  No serifs." + std::string(30, ' '));
}

Catalogue typed_catalogue() {
  Catalogue c;
  c.types = {{"DECORATIVE", "Ornamental."}, {"SANS", "No serifs."}, {"SERIF", "Serifs."}};
  const char* entries[][2] = {{"Roman", "Serif"}, {"Grotesk", "Sans Serif"}, {"Humanist", "sans serif"}};
  for (const auto& e : entries) {
    Entry x;
    x.name = e[0];
    x.type = e[1];
    c.entries.push_back(x);
  }
  return c;
}

TEST(TypeLookup, PickedTypeStartsTheRecordScreen) {
  // SANS begins "Sans Serif": the record screen starts there and steps on into SERIF.
  BrowsePc pc(typed_catalogue());
  pc.press({"Down", "Enter", "n", "n"});
  ASSERT_EQ(pc.run([] { shell::type_lookup(); }).ending, Ending::kInputExhausted);
  EXPECT_EQ(pc.current("NAME"), "Roman");
  EXPECT_EQ(pc.current("TYPE"), "Serif");
  EXPECT_EQ(pc.cells(23, 1, 14), "N,PgDn,CR-Next");

  BrowsePc first(typed_catalogue());
  first.press({"Down", "Enter"});
  ASSERT_EQ(first.run([] { shell::type_lookup(); }).ending, Ending::kInputExhausted);
  EXPECT_EQ(first.current("NAME"), "Grotesk");
}

TEST(TypeLookup, TypeWithoutEntriesAndTheWayBack) {
  // DECORATIVE has no entries: the message shows over the picker, which then opens at it.
  BrowsePc pc(typed_catalogue());
  pc.press("Enter");
  ASSERT_EQ(pc.run([] { shell::type_lookup(); }).ending, Ending::kInputExhausted);
  EXPECT_EQ(pc.cells(23, 5, 44), "Not found; Strike any key to continue...");
  EXPECT_EQ(pc.cells(11, 28, 67), "Use arrow keys to highlight the type you");
  EXPECT_TRUE(pc.row_blank(24, 0, 79));

  pc.press({"z", "Down"});
  ASSERT_EQ(pc.run([] {}).ending, Ending::kReturned);
  // Going on in the same program: the key ends the message, the picker opens at DECORATIVE.
  BrowsePc again(typed_catalogue());
  again.press({"Enter", "z", "Down"});
  ASSERT_EQ(again.run([] { shell::type_lookup(); }).ending, Ending::kInputExhausted);
  EXPECT_EQ(list_row(again, 2), "DECORATIVE");
  EXPECT_EQ(highlighted_row(again), 3);  // one Down from the reopened picker
  EXPECT_EQ(list_row(again, 3), "SANS");

  // Esc in the picker ends the lookup; the record screen's Esc returns to the picker.
  BrowsePc esc(typed_catalogue());
  esc.press({"Down", "Enter", "Esc", "Esc"});
  EXPECT_EQ(esc.run([] { shell::type_lookup(); }).ending, Ending::kReturned);
  EXPECT_EQ(rt::current_area_number(), 1);
}

}  // namespace
}  // namespace browse_test
