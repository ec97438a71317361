// The directory browser and the browse by type: the table with its headings, the instruction
// rows, the white-on-blue screen in both colour schemes, and the loop through the record screen.
#include <gtest/gtest.h>

#include <string>

#include "browse/browse.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/index/index.h"
#include "shell/lookups.h"
#include "tests/browse/browse_fixture.h"

namespace browse_test {
namespace {

using test_support::Ending;

Catalogue catalogue(bool colour) {
  Catalogue c;
  c.colour = colour;
  const struct {
    const char* name;
    const char* type;
    int size;
  } rows[] = {{"Roman", "Serif", 5000}, {"Grotesk", "Sans Serif", 0}, {"Curly", "Script", 700},
              {"Antique", "Serif", 900}};
  for (const auto& r : rows) {
    Entry e;
    e.name = r.name;
    e.type = r.type;
    e.filesize = r.size;
    e.reldate = day(1995, 6, 1);
    c.entries.push_back(e);
  }
  return c;
}

TEST(DirectoryBrowser, ScreenInBothColourSchemes) {
  for (bool colour : {true, false}) {
    BrowsePc pc(catalogue(colour));
    ASSERT_EQ(pc.run([] { shell::browse_by_type(); }).ending, Ending::kInputExhausted);
    const std::string title = "The TrueType Shareware Catalog";
    EXPECT_EQ(pc.cells(0, 25, 54), title);
    EXPECT_EQ(pc.attr(0, 25), rt::colour_pair_attribute(colour ? "+gr/b" : "+wu/n"));  // HI
    // White on blue outside the browser window, whatever the scheme.
    EXPECT_EQ(pc.attr(0, 0), 0x17) << colour;
    EXPECT_EQ(pc.attr(0, 79), 0x17) << colour;
    EXPECT_EQ(pc.cells(23, 8, 70), "Select with arrow keys PgUp,PgDn, etc., then press <Enter> Key.");
    EXPECT_EQ(pc.cells(24, 8, 70), "0 file size means the product is not in your library or update.");
    for (int row : {23, 24})
      for (int col : {0, 8, 79}) EXPECT_EQ(pc.attr(row, col), 0x70) << row << "," << col;
    // Headings on row 1, the type order below them; an entry outside the library shows size 0.
    const std::string headings = pc.row_bytes(1);
    for (const char* h : {"Product Type", "Product Name", "Date", "Size"})
      EXPECT_NE(headings.find(h), std::string::npos) << h;
    EXPECT_NE(pc.row_bytes(3).find("Sans Serif"), std::string::npos);
    EXPECT_NE(pc.row_bytes(3).find("Grotesk"), std::string::npos);
    EXPECT_NE(pc.row_bytes(3).find("       0"), std::string::npos);
    EXPECT_NE(pc.row_bytes(6).find("Antique"), std::string::npos);
  }
}

TEST(DirectoryBrowser, LoopsThroughTheRecordScreen) {
  // Type order: Grotesk (Sans Serif), Curly (Script), Roman, Antique (Serif).
  BrowsePc pc(catalogue(true));
  pc.press({"Down", "Enter"});  // Curly
  pc.press({"n"});              // the record screen steps to Roman
  pc.press({"Esc"});            // back to the browser, at Roman
  ASSERT_EQ(pc.run([] { shell::browse_by_type(); }).ending, Ending::kInputExhausted);
  EXPECT_EQ(pc.current("NAME"), "Roman");
  EXPECT_NE(pc.row_bytes(1).find("Product Type"), std::string::npos);
  EXPECT_NE(pc.row_bytes(3).find("Roman"), std::string::npos);  // the browser starts there
  EXPECT_EQ(pc.cells(23, 8, 13), "Select");

  BrowsePc viewer(catalogue(true));
  viewer.press({"Down", "Enter"});
  ASSERT_EQ(viewer.run([] { shell::browse_by_type(); }).ending, Ending::kInputExhausted);
  EXPECT_EQ(viewer.current("NAME"), "Curly");
  EXPECT_EQ(viewer.cells(23, 1, 14), "N,PgDn,CR-Next");

  BrowsePc esc(catalogue(true));
  esc.press({"Enter", "x", "Esc"});
  EXPECT_EQ(esc.run([] { shell::browse_by_type(); }).ending, Ending::kReturned);
  EXPECT_EQ(rt::last_key(), 27);
}

}  // namespace
}  // namespace browse_test
