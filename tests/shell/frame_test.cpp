// The frame, the title panel and the two ways of centring a heading.
#include <gtest/gtest.h>

#include "common/frame.h"
#include "tests/support/headless_program.h"

namespace {

TEST(Frame, HeadingsCentreOnColumnForty) {
  struct Case {
    int length, centred, framed;
  } const cases[] = {{45, 17, 16}, {44, 18, 17}, {30, 25, 24}, {1, 39, 38}, {0, 40, 39}, {80, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(common::centred_column(c.length), c.centred) << c.length;
    EXPECT_EQ(common::framed_column(c.length), c.framed) << c.length;
  }
}

TEST(Frame, TitlePanelJoinsTheFrameAndHeadingsLandWhereCentred) {
  test_support::HeadlessProgram pc;
  const std::string text(45, 'x');
  ASSERT_EQ(pc.run([&] {
                common::full_frame();
                common::TITLEBOX(2);
                common::centred_heading(1, text);
                common::framed_heading(24, "abc");
                EXPECT_EQ(common::CENTER(2, ""), 0);
              }).ending,
            test_support::Ending::kReturned);
  const std::string r0 = pc.row_bytes(0), r3 = pc.row_bytes(3), r24 = pc.row_bytes(24);
  EXPECT_EQ(r0, "\xC9" + std::string(78, '\xCD') + "\xBB");
  EXPECT_EQ(r3, "\xCC" + std::string(78, '\xCD') + "\xB9");
  // A 45-character heading at column 17 ends before column 62, which stays blank, as does column
  // 16 before it.
  EXPECT_EQ(pc.row_bytes(1).substr(17, 45), text);
  EXPECT_EQ(pc.row_bytes(1)[16], ' ');
  EXPECT_EQ(pc.row_bytes(1)[62], ' ');
  EXPECT_EQ(pc.row_bytes(2), "\xBA" + std::string(78, ' ') + "\xBA");  // the empty text shows nothing
  EXPECT_EQ(pc.cursor_row(), 2);
  EXPECT_EQ(pc.cursor_col(), 40);
  // framed_column(3) is 37: the text sits at its centred column 38 with a blank on each side, so
  // columns 37 to 41 are checked.
  EXPECT_EQ(r24.substr(37, 5), " abc ");
  EXPECT_EQ(r24[0], '\xC8');
  EXPECT_EQ(r24[79], '\xBC');
  // The rows between the title panel and the bottom line keep the frame's vertical sides in both
  // edge columns.
  for (int row = 4; row < 24; ++row) {
    EXPECT_EQ(pc.row_bytes(row)[0], '\xBA') << row;
    EXPECT_EQ(pc.row_bytes(row)[79], '\xBA') << row;
  }
}

}  // namespace
