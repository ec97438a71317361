// The table browser over a small table, driven through the headless console.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine/keys.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/dbedit.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen.h"
#include "runtime/tables/table.h"
#include "runtime/tables/workarea.h"
#include "tests/screen/pc_fixture.h"

namespace {

namespace k = pc::keys;

// Builds a 25-record catalogue table in work area "CAT" and runs `rt::DBEDIT` on it through the
// headless console, with keys queued before each browse. `SetUp` resets the error, variable,
// screen and table state, then creates, opens and fills the table and leaves it on record 1.
// `browse` draws four columns, and the tests read the console's rows and attributes after
// `refresh`. The data rows start at row 3, so a window of rows 1 to 22 holds 20 records.
// `font_on_row` recovers which record a row shows.
constexpr int kRecords = 25;
constexpr int kFirstDataRow = 3;  // window from row 1: headings, line, then records
// The three-character separator drawn between columns in both the heading row and the record rows.
const std::string kGap = " \xB3 ";

std::string pad(std::string s, size_t width) {
  // Cuts the text when it is longer than the width, and pads it with spaces when it is shorter.
  s.resize(width, ' ');
  return s;
}

rt::Value texts(const std::vector<std::string>& items) {
  rt::Value array = rt::Value::array(items.size());
  for (size_t i = 0; i < items.size(); ++i) (*array.arr)[i] = rt::Value::chr(items[i]);
  return array;
}

std::string font_name(int i) {
  char name[32];
  // Two digits keep every name seven characters long, for example "Font 07", which is what
  // `font_on_row` reads.
  std::snprintf(name, sizeof name, "Font %02d", i);
  return name;
}

class DbeditTest : public chooser_test::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    rt::reset_errors();
    rt::reset_variables();
    rt::reset_screen();
    rt::reset_tables();
    rt::tables_startup();
    rt::dbf::Layout layout;
    ASSERT_EQ(rt::dbf::make_layout({{"TYPE", 'C', 10, 0},
                                    {"NAME", 'C', 20, 0},
                                    {"RELDATE", 'D', 8, 0},
                                    {"FILESIZE", 'N', 7, 0},
                                    {"DESCRIPTIO", 'M', 10, 0}},
                                   layout),
              rt::dbf::LayoutStatus::kOk);
    ASSERT_EQ(rt::Table::create("CAT", layout).dos_error, 0);
    rt::use("CAT");
    rt::WorkArea& a = rt::current_area();
    for (int i = 1; i <= kRecords; ++i) {
      a.append_blank();
      // Odd records are "Serif" and even ones "Sans". FILESIZE is i*100, so only records 11 to 25
      // exceed 1000 for the filter test.
      a.replace("TYPE", rt::Value::chr(i % 2 ? "Serif" : "Sans"));
      a.replace("NAME", rt::Value::chr(font_name(i)));
      // Record i is dated January i, 1996, which is shown as "01/ii/96".
      a.replace("RELDATE", rt::Value::day(rt::julian(1996, 1, i)));
      a.replace("FILESIZE", rt::Value::number(i * 100.0));
      a.replace("DESCRIPTIO", rt::Value::chr("About font " + std::to_string(i)));
    }
    // Each browse starts at the current record, so the table is left on record 1.
    a.go_top();
  }
  void TearDown() override {
    rt::reset_tables();
    PcFixture::TearDown();
  }

  void press(const std::vector<uint16_t>& keys) {
    for (uint16_t key : keys) console_->press(key);
  }
  // Browses the catalogue's four columns in a window of rows 1 to 22, columns 0 to `right`.
  void browse(int right = 79) {
    // Each of the four column expressions gets its own heading from the last array, and no user
    // function is passed.
    rt::DBEDIT(1, 0, 22, right, texts({"type", "name", "reldate", "filesize"}), "", rt::Value::chr(""),
               texts({"Product Type", "Product Name", "Date", "Size"}));
    pc::the().refresh();
  }
  // The font number shown on a data row (0 when the row shows none).
  int font_on_row(int row) const {
    // Column 15 is where NAME begins: the type column is 12 wide, plus the 3-character gap.
    const std::string name = console_->row_bytes(row).substr(15, 7);
    // Rows that do not start with "Font " count as 0, for example rows past the last record.
    return name.rfind("Font ", 0) == 0 ? std::stoi(name.substr(5)) : 0;
  }
};

TEST_F(DbeditTest, DrawsHeadingsTheJointedLineAndTheRecords) {
  rt::set_colour("w/b,n/w");
  // Rows 3 to 22 then show records 5 to 24.
  rt::current_area().go_to(5);
  press({k::kEsc});
  browse();
  // Widths: the heading (12) is wider than TYPE (10); NAME 20; dates 8; FILESIZE 7 is wider than "Size".
  const std::string heading = pad("Product Type", 12) + kGap + pad("Product Name", 20) + kGap + pad("Date", 8) + kGap +
                              pad("Size", 7);
  EXPECT_EQ(console_->row_bytes(1), pad(heading, 80));
  const std::string line = std::string(12, '\xCD') + "\xCD\xD1\xCD" + std::string(20, '\xCD') + "\xCD\xD1\xCD" +
                           std::string(8, '\xCD') + "\xCD\xD1\xCD" + std::string(7, '\xCD');
  EXPECT_EQ(console_->row_bytes(2), pad(line, 80));
  // The browse starts at the current record; the rows below hold the following ones.
  for (int r = 0; r < 20; ++r) {
    const int i = 5 + r;
    if (i > kRecords) {
      EXPECT_EQ(console_->row_bytes(kFirstDataRow + r), std::string(80, ' ')) << "row " << r;
      continue;
    }
    char date[32], size[32];
    std::snprintf(date, sizeof date, "01/%02d/96", i);
    std::snprintf(size, sizeof size, "%7d", i * 100);
    const std::string expected = pad(i % 2 ? "Serif" : "Sans", 12) + kGap + pad(font_name(i), 20) + kGap + date + kGap + size;
    EXPECT_EQ(console_->row_bytes(kFirstDataRow + r), pad(expected, 80)) << "row " << r;
  }
  // The current cell is highlighted, the rest is in the standard colour.
  EXPECT_EQ(console_->attr(kFirstDataRow, 0), 0x70);
  EXPECT_EQ(console_->attr(kFirstDataRow, 11), 0x70);
  EXPECT_EQ(console_->attr(kFirstDataRow, 12), 0x17);
  EXPECT_EQ(console_->attr(kFirstDataRow, 15), 0x17);
  EXPECT_EQ(console_->attr(kFirstDataRow + 1, 0), 0x17);
  EXPECT_EQ(console_->attr(1, 0), 0x17);
}

TEST_F(DbeditTest, KeysMoveTheHighlightAndTheAreaStaysOnIt) {
  struct Scenario {
    const char* what;
    std::vector<uint16_t> keys;
    uint32_t record;  // where the area stays
    int top;          // the record on the first data row
    int last_key;
  };
  // With 20 data rows, PgDn from record 1 puts record 21 at the top. Ctrl-PgDn puts the last
  // window at the top, 25 - 20 + 1 = 6. Up on that top row scrolls to record 5.
  const Scenario scenarios[] = {
      {"Esc at once", {k::kEsc}, 1, 1, 27},
      {"Down twice, Enter", {k::kDown, k::kDown, k::kEnter}, 3, 1, 13},
      {"Up on the first record stays", {k::kUp, k::kEnter}, 1, 1, 13},
      {"PgDn moves one window", {k::kPgDn, k::kEnter}, 21, 21, 13},
      {"PgDn near the end stops on the last record", {k::kPgDn, k::kPgDn, k::kEnter}, 25, 25, 13},
      {"PgDn then PgUp", {k::kPgDn, k::kPgUp, k::kEsc}, 1, 1, 27},
      {"Ctrl-PgDn shows the last window", {k::kCtrlPgDn, k::kEnter}, 25, 6, 13},
      {"Down on the last record stays", {k::kCtrlPgDn, k::kDown, k::kEnter}, 25, 6, 13},
      {"Ctrl-PgDn then Ctrl-PgUp", {k::kCtrlPgDn, k::kCtrlPgUp, k::kEnter}, 1, 1, 13},
      {"Ctrl-Home goes to the window's top row", {k::kCtrlPgDn, k::kCtrlHome, k::kEnter}, 6, 6, 13},
      {"Up at the window's top scrolls", {k::kCtrlPgDn, k::kCtrlHome, k::kUp, k::kEnter}, 5, 5, 13},
      {"other keys are ignored", {k::from_char('x'), k::kIns, k::kDown, k::kEnter}, 2, 1, 13},
  };
  for (const Scenario& s : scenarios) {
    // The browse leaves the area on the highlighted record, so each scenario moves back to the top
    // first.
    rt::current_area().go_top();
    press(s.keys);
    browse();
    EXPECT_EQ(rt::current_area().recno(), s.record) << s.what;
    EXPECT_EQ(font_on_row(kFirstDataRow), s.top) << s.what;
    EXPECT_EQ(rt::last_key(), s.last_key) << s.what;
    EXPECT_EQ(console_->pending() + size_t(pc::the().keyboard().count()), 0u) << s.what;
  }
}

TEST_F(DbeditTest, DownAtTheBottomRowScrollsByOne) {
  // The first 19 Downs move the highlight to the bottom row on record 20. The twentieth scrolls by
  // one, so rows 3 to 22 then show records 2 to 21.
  std::vector<uint16_t> keys(20, k::kDown);
  keys.push_back(k::kEnter);
  press(keys);
  browse();
  EXPECT_EQ(rt::current_area().recno(), 21u);
  EXPECT_EQ(font_on_row(kFirstDataRow), 2);
  EXPECT_EQ(font_on_row(22), 21);
}

TEST_F(DbeditTest, FollowsTheFilter) {
  rt::WorkArea& a = rt::current_area();
  // Records 11 to 25 pass, so top is 11 and Down lands on 12. The fifteen visible records fill
  // rows 3 to 17, and row 18 is blank.
  a.set_filter("filesize > 1000");
  a.go_top();
  press({k::kDown, k::kEnter});
  browse();
  EXPECT_EQ(a.recno(), 12u);
  EXPECT_EQ(font_on_row(kFirstDataRow), 11);
  EXPECT_EQ(font_on_row(kFirstDataRow + 14), 25);
  EXPECT_EQ(font_on_row(kFirstDataRow + 15), 0);

  // A filter that hides every record: headings, no rows, and Esc returns at once.
  a.set_filter("filesize > 999999");
  a.go_top();
  // The browse reads Down and the first Esc and returns, so the second Esc stays queued.
  press({k::kDown, k::kEsc, k::kEsc});
  browse();
  EXPECT_EQ(rt::last_key(), 27);
  EXPECT_EQ(console_->pending() + size_t(pc::the().keyboard().count()), 1u) << "one Esc is left";
  EXPECT_EQ(console_->row_bytes(1).substr(0, 12), "Product Type");
  for (int r = kFirstDataRow; r <= 22; ++r) EXPECT_EQ(console_->row_bytes(r), std::string(80, ' ')) << "row " << r;
  EXPECT_TRUE(a.eof());
}

TEST_F(DbeditTest, MemoColumnsAndHeadingsFromTheExpressions) {
  press({k::kEsc});
  // With no headings given, each column is headed by its expression text. The memo column shows a
  // placeholder padded to the field's width of 10.
  rt::DBEDIT(1, 0, 22, 79, texts({"name", "descriptio"}), "", rt::Value::chr(""), rt::Value());
  pc::the().refresh();
  EXPECT_EQ(console_->row_bytes(1), pad(pad("name", 20) + kGap + "descriptio", 80));
  EXPECT_EQ(console_->row_bytes(kFirstDataRow), pad(pad(font_name(1), 20) + kGap + "  <Memo>  ", 80));
}

// The type column (12) plus gap (3) plus name (20) is 35, which exceeds the 30 columns, so the
// type column is shown alone. Date (8) plus gap plus size (7) is 18, so those two fit together.
// End lights the Size cell at column 8 + 3 = 11.
TEST_F(DbeditTest, ColumnsMoveAndPanInANarrowWindow) {
  // Columns 0 to 29 hold 30 characters: Product Type alone, or Date and Size together.
  struct Scenario {
    const char* what;
    std::vector<uint16_t> keys;
    const char* first_heading;
    int lit_col;  // column of the highlighted cell on the first data row
  };
  const Scenario scenarios[] = {
      {"at the start", {}, "Product Type", 0},
      {"Right pans to the next column", {k::kRight}, "Product Name", 0},
      {"two to the right shows Date and Size", {k::kRight, k::kRight}, "Date", 0},
      {"End goes to the last column", {k::kEnd}, "Date", 11},
      {"Home goes back to the first", {k::kEnd, k::kHome}, "Product Type", 0},
      {"Left from the second column", {k::kRight, k::kLeft}, "Product Type", 0},
      {"Left on the first column stays", {k::kLeft}, "Product Type", 0},
      {"Ctrl-Right pans one column", {k::kCtrlRight}, "Product Name", 0},
      {"Ctrl-Right, Ctrl-Left pans back", {k::kCtrlRight, k::kCtrlLeft}, "Product Type", 0},
  };
  rt::set_colour("w/b,n/w");
  for (const Scenario& s : scenarios) {
    press(s.keys);
    // Each scenario ends with an Esc so the browse returns. The area is not reset between
    // scenarios, but the first heading depends only on the keys.
    console_->press(k::kEsc);
    browse(29);
    EXPECT_EQ(console_->row_bytes(1).substr(0, std::string(s.first_heading).size()), s.first_heading) << s.what;
    EXPECT_EQ(console_->attr(kFirstDataRow, s.lit_col), 0x70) << s.what;
    EXPECT_EQ(console_->row_bytes(1).substr(30), std::string(50, ' ')) << s.what << ": nothing past the window";
  }
}

}  // namespace
