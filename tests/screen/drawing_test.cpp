// Positioned output, clearing, frames and boxes in video memory.
#include <gtest/gtest.h>

#include <string>

#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/read.h"
#include "runtime/screen/screen.h"
#include "tests/support/headless_program.h"

namespace {

using test_support::Ending;
using test_support::HeadlessProgram;

// Checks the drawing calls (`clear_region`, `clear_to_end_of_screen`, `erase_to_end_of_line`,
// `frame`, `box`, `say`, `clear_screen` and screen images) against video memory read through a
// `HeadlessProgram`. Most tests first fill all 25 rows of 80 cells with 'x' in attribute 4Eh.
// `changed_cells` then reduces whatever was blanked to one rectangle, so clipping can be compared
// as four numbers. The last test runs each call in a fresh program and expects a type-mismatch
// message on row 0 that names the procedure and the line of the call.
class Drawing : public testing::Test {
 protected:
  // Fills the screen with 'x' in attribute 4Eh, so that blanked cells stand out.
  void fill_screen() {
    for (int r = 0; r < 25; ++r) rt::write_at(r, 0, std::string(80, 'x'), 0x4E);
  }
  // The cells that are no longer 'x', as a rectangle; false when they do not form one.
  struct Rect {
    // All -1 means no cell changed, and all -2 means the changed cells do not form one rectangle.
    int top = -1, left = -1, bottom = -1, right = -1;
    bool operator==(const Rect&) const = default;
  };
  Rect changed_cells() {
    Rect r;
    int count = 0;
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col) {
        if (pc_.row_bytes(row)[col] == 'x') continue;
        ++count;
        // The first changed cell seeds the box, and later cells only widen it.
        if (r.top < 0) r = {row, col, row, col};
        r.top = std::min(r.top, row);
        r.left = std::min(r.left, col);
        r.bottom = std::max(r.bottom, row);
        r.right = std::max(r.right, col);
      }
    // If the count of changed cells is smaller than the box's area, there are gaps inside the box.
    if (count > 0 && count != (r.bottom - r.top + 1) * (r.right - r.left + 1)) return {-2, -2, -2, -2};
    return r;
  }
  HeadlessProgram pc_;
};

TEST_F(Drawing, RectanglesAreCutBackOntoTheScreen) {
  struct Case {
    int top, left, bottom, right;
    Rect blanked;
  };
  // A coordinate beyond the edge is moved to 0 for top and left, and to 24 or 79 for bottom and
  // right. An empty rectangle after that changes nothing.
  const Case cases[] = {
      {2, 3, 5, 10, {2, 3, 5, 10}},
      {30, 5, 10, 20, {0, 5, 10, 20}},     // top beyond row 24 becomes 0
      {2, 90, 5, 10, {2, 0, 5, 10}},       // left beyond column 79 becomes 0
      {2, 3, 30, 100, {2, 3, 24, 79}},     // bottom and right cut to the last row and column
      {-1, -5, 4, 6, {0, 0, 4, 6}},        // a negative coordinate lies beyond the edge
      {3, 3, -1, -1, {3, 3, 24, 79}},
      {24, 79, 24, 79, {24, 79, 24, 79}},
      {10, 3, 5, 8, {}},                   // top below bottom: nothing
      {3, 10, 8, 4, {}},                   // left right of right: nothing
  };
  for (const auto& c : cases) {
    fill_screen();
    rt::clear_region(c.top, c.left, c.bottom, c.right);
    EXPECT_EQ(changed_cells(), c.blanked) << c.top << "," << c.left << "," << c.bottom << "," << c.right;
  }
}

TEST_F(Drawing, ClearToEndOfScreenBlanksFromThePositionOn) {
  struct Case {
    int row, col;
    int first_full_row;  // rows from here to 24 are blank
  };
  // For example, clearing from row 10 at column 40 blanks columns 40 to 79 of row 10 and all of
  // rows 11 to 24.
  const Case cases[] = {{24, 0, 24}, {23, 0, 23}, {10, 40, 11}, {0, 0, 0}};
  for (const auto& c : cases) {
    fill_screen();
    rt::clear_to_end_of_screen(c.row, c.col);
    for (int r = 0; r < 25; ++r) {
      std::string expected = std::string(80, 'x');
      if (r == c.row) expected = std::string(size_t(c.col), 'x') + std::string(size_t(80 - c.col), ' ');
      // Whole blank rows override the partial row, so a position at column 0 blanks that row
      // entirely.
      if (r >= c.first_full_row) expected = std::string(80, ' ');
      EXPECT_EQ(pc_.row_bytes(r), expected) << "from " << c.row << "," << c.col << " row " << r;
    }
  }
}

TEST_F(Drawing, EraseToEndOfLineTouchesOneRowInTheStandardColour) {
  fill_screen();
  rt::set_colour("w/b");
  // Clears columns 70 to 79 of row 5 only.
  rt::erase_to_end_of_line(5, 70);
  EXPECT_EQ(pc_.row_bytes(5), std::string(70, 'x') + std::string(10, ' '));
  EXPECT_EQ(pc_.attr(5, 75), 0x17);
  EXPECT_EQ(pc_.row_bytes(6), std::string(80, 'x'));
}

TEST_F(Drawing, FramesUseTheirLineCharactersAndKeepTheInside) {
  struct Case {
    rt::FrameStyle style;
    std::string corners_and_sides;  // top-left, top, top-right, right, bottom-right, bottom, bottom-left, left
  };
  const Case cases[] = {{rt::FrameStyle::kSingle, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3"},
                        {rt::FrameStyle::kDouble, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA"}};
  for (const auto& c : cases) {
    fill_screen();
    rt::set_colour("+gr/b");
    rt::frame(2, 10, 30, 20, c.style);  // bottom 30 is drawn at row 24
    const std::string& f = c.corners_and_sides;
    // Columns 10 to 20 give 11 cells: a corner, nine side characters and a corner.
    EXPECT_EQ(pc_.row_bytes(2).substr(10, 11), f[0] + std::string(9, f[1]) + f[2]);
    EXPECT_EQ(pc_.row_bytes(24).substr(10, 11), f[6] + std::string(9, f[5]) + f[4]);
    for (int r = 3; r < 24; ++r) {
      EXPECT_EQ(pc_.row_bytes(r).substr(10, 11), f[7] + std::string(9, 'x') + f[3]) << r;
    }
    // "+gr/b" gives 1Eh, while the untouched inside keeps the fill's 4Eh.
    EXPECT_EQ(pc_.attr(2, 10), 0x1E);
    EXPECT_EQ(pc_.attr(24, 20), 0x1E);
    EXPECT_EQ(pc_.attr(10, 15), 0x4E);  // inside untouched
  }
}

TEST_F(Drawing, BoxTextGivesTheFrameAndANinthCharacterFillsIt) {
  fill_screen();
  rt::box(1, 1, 3, 5, "12345678");
  // The eight characters go in the order top-left, top, top-right, right, bottom-right, bottom,
  // bottom-left, left. With no ninth character the inside keeps its 'x'.
  EXPECT_EQ(pc_.row_bytes(1).substr(1, 5), "12223");
  EXPECT_EQ(pc_.row_bytes(2).substr(1, 5), "8xxx4");
  EXPECT_EQ(pc_.row_bytes(3).substr(1, 5), "76665");
  rt::box(10, 1, 13, 5, "12345678.");
  EXPECT_EQ(pc_.row_bytes(11).substr(1, 5), "8...4");
  EXPECT_EQ(pc_.row_bytes(12).substr(1, 5), "8...4");
}

TEST_F(Drawing, SayWrapsToTheNextRowAndFromTheLastRowToTheFirst) {
  struct Case {
    int row, col;
    std::string text;
    int end_row, end_col;
    std::string first_row_part, next_row_part;
  };
  // From row 0 at column 75, five letters fit before column 79, and "fgh" continues on row 1,
  // leaving the cursor at column 3. From row 24 the text wraps to row 0.
  const Case cases[] = {
      {0, 75, "abcdefgh", 1, 3, "abcde", "fgh"},
      {24, 78, "xyz", 0, 1, "xy", "z"},
      {7, 70, "0123456789", 7, 80, "0123456789", ""},  // ends on the last column: COL() is 80
      {3, 4, "", 3, 4, "", ""},
  };
  for (const auto& c : cases) {
    fill_screen();
    rt::say(c.row, c.col, c.text);
    EXPECT_EQ(pc_.row_bytes(c.row).substr(size_t(c.col), c.first_row_part.size()), c.first_row_part);
    const int next = c.row == 24 ? 0 : c.row + 1;
    EXPECT_EQ(pc_.row_bytes(next).substr(0, c.next_row_part.size()), c.next_row_part);
    // The cell just past the wrapped part must still be 'x'; for text that does not wrap, that is
    // column 0 of the next row.
    EXPECT_EQ(pc_.row_bytes(next)[c.next_row_part.size()], 'x');
    EXPECT_EQ(rt::row(), c.end_row) << c.text;
    EXPECT_EQ(rt::col(), c.end_col) << c.text;
  }
}

TEST_F(Drawing, SayShowsDisplayFormsInTheStandardColour) {
  struct Case {
    rt::Value value;
    std::string shown;
  };
  // A plain number takes ten cells right aligned, and a number given width 6 with 2 decimals takes
  // six. An empty date shows its slashes.
  const Case cases[] = {
      {rt::Value::number(42), "        42"},
      {rt::Value::number(3.5, 6, 2), "  3.50"},
      {rt::Value::boolean(true), ".T."},
      {rt::Value::day(0), "  /  /  "},
      {rt::Value::chr("ab "), "ab "},
  };
  rt::set_colour("w/b");
  for (const auto& c : cases) {
    fill_screen();
    rt::say(4, 2, c.value);
    // The extra 'x' checks that nothing is written past the display form.
    EXPECT_EQ(pc_.row_bytes(4).substr(2, c.shown.size() + 1), c.shown + "x");
    EXPECT_EQ(pc_.attr(4, 2), 0x17);
  }
}

TEST_F(Drawing, ClearScreenUsesTheStandardColourAndDropsPendingFields) {
  rt::set_var("NAME", rt::Value::chr("abc"));
  // Creates one pending input field on NAME, which `clear_screen` must discard.
  rt::get_field(3, 3, "name");
  ASSERT_EQ(rt::pending_field_count(), 1u);
  rt::set_colour("w/b");
  rt::say(10, 10, "text");
  rt::clear_screen();
  EXPECT_EQ(rt::pending_field_count(), 0u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(pc_.row_bytes(r), std::string(80, ' '));
  EXPECT_EQ(pc_.attr(12, 40), 0x17);
  EXPECT_EQ(rt::row(), 0);
  EXPECT_EQ(rt::col(), 0);
}

TEST_F(Drawing, ScreenImagesRoundTrip) {
  fill_screen();
  rt::say(5, 5, "saved");
  rt::Value image = rt::screen_image();
  // The image has 25 × 80 cells of two bytes each, character then attribute, so the cell at row 5,
  // column 5 starts at (5*80+5)*2 = 810.
  ASSERT_EQ(image.str.size(), 4000u);
  EXPECT_EQ(image.str.substr((5 * 80 + 5) * 2, 2), std::string({'s', char(rt::standard_attribute())}));
  EXPECT_EQ(image.str.substr(0, 2), "x\x4E");
  rt::save_screen();
  const int saved_row = rt::row(), saved_col = rt::col();
  rt::clear_screen();
  rt::restore_screen_image(image);
  EXPECT_EQ(pc_.row_bytes(5).substr(5, 5), "saved");
  // The cursor stays where `clear_screen` put it, at 0, 0. `restore_screen` below also brings back
  // the cursor saved by `save_screen`.
  EXPECT_EQ(rt::row(), 0);  // restoring an image leaves the cursor
  rt::clear_screen();
  rt::restore_screen();
  EXPECT_EQ(pc_.row_bytes(5).substr(5, 5), "saved");
  EXPECT_EQ(rt::row(), saved_row);
  EXPECT_EQ(rt::col(), saved_col);
}

TEST(DrawingValues, CoordinatesThatAreNoNumbersAreATypeMismatch) {
  using rt::Value;
  // Each call passes one argument of the wrong type: a text or logical coordinate, a date bottom,
  // a number as the box text, or an empty text as a frame column.
  const std::function<void(rt::Loc)> operations[] = {
      [](rt::Loc loc) { rt::say(Value::chr("1"), Value::number(1), Value::chr("a"), "", loc); },
      [](rt::Loc loc) { rt::say(Value::number(1), Value::boolean(true), Value::chr("a"), "", loc); },
      [](rt::Loc loc) {
        rt::box(Value::number(1), Value::number(1), Value::day(5), Value::number(5), Value::chr("12345678"), loc);
      },
      [](rt::Loc loc) {
        rt::box(Value::number(1), Value::number(1), Value::number(5), Value::number(5), Value::number(8), loc);
      },
      [](rt::Loc loc) {
        rt::frame(Value::number(1), Value::chr(""), Value::number(5), Value::number(5), rt::FrameStyle::kSingle, loc);
      },
  };
  for (const auto& operation : operations) {
    // A fresh program for each call, because the error ends the run.
    HeadlessProgram pc;
    const rt::Loc at = rt::Loc::current();
    auto result = pc.run([&] {
      rt::Procedure p("DRAWIT");
      // The error is reported with the location taken just before `run`, so the message names that
      // line, under the procedure "DRAWIT".
      operation(at);
    });
    EXPECT_EQ(result.ending, Ending::kProgramEnd);
    std::string expected = "Proc DRAWIT line " + std::to_string(at.line()) + ", type mismatch";
    // Row 0 holds the message padded with spaces to the full 80 columns.
    expected.resize(80, ' ');
    EXPECT_EQ(pc.row_text(0), expected);
  }
}

}  // namespace
