// The reports and conversion menu of main menu choice "0", driven through the main menu: its
// screen, the listing by type, the report by diskette number, the two conversions and the
// README, with the files compared byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "reports/disklist.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/line_output.h"
#include "runtime/tables/workarea.h"
#include "tests/reports/reports_fixture.h"

namespace {

using reports_test::crlf_lines;
using reports_test::day;
using reports_test::Entry;
using reports_test::ReportsPc;

const std::string kTitle = "The TrueType Shareware Catalog";

std::string pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// A screen row inside the full frame: the text from column 1, blanks to column 78.
std::string framed(const std::string& text) { return "\xBA" + pad(text, 78) + "\xBA"; }

// The names (first 10 characters) of the lines of a columnar file.
std::vector<std::string> col_names(const std::string& bytes) {
  std::vector<std::string> names;
  for (const std::string& line : crlf_lines(bytes))
    if (!line.empty()) names.push_back(line.substr(0, 10));
  return names;
}

bool at_main_menu(const ReportsPc& pc) { return pc.row_bytes(5).substr(11, 22) == "1  Program name lookup"; }
bool at_reports_menu(const ReportsPc& pc) { return pc.row_bytes(6).substr(11, 8) == "1  Files"; }

TEST(ReportsMenu, ScreenQuestionAndWaysBack) {
  ReportsPc pc({{"Alpha", "Script", "ALPHA", 1, 0, "x"}});
  pc.type("0");
  ASSERT_TRUE(pc.run_menu());
  const uint8_t norm = rt::colour_pair_attribute("w/b"), hi = rt::colour_pair_attribute("+gr/b");
  const std::string titler = kTitle + " Reports and Conversion Menu";  // 58 characters: column 11
  EXPECT_EQ(pc.row_bytes(0), "\xC9" + std::string(78, '\xCD') + "\xBB");
  EXPECT_EQ(pc.row_bytes(1), framed(std::string(10, ' ') + titler));
  EXPECT_EQ(pc.attr(1, 11), hi);
  // The title panel's bottom edge joins the frame.
  EXPECT_EQ(pc.row_bytes(2), "\xCC" + std::string(78, '\xCD') + "\xB9");
  EXPECT_EQ(pc.row_bytes(24), "\xC8" + std::string(78, '\xCD') + "\xBC");
  const std::vector<std::pair<int, std::string>> lines = {
      {3, ""},
      {6, "1  Files, dates, disk#s, and descriptions by type"},
      {7, "2  Files by disk number"},
      {8, "3  Convert to columnar, flat file ASCII form of database"},
      {9, "4  Convert to delimited ASCII form of database"},
      {10, "5  Print \"README\" file for instructions on this directory"},
      {11, "6  Read \"README\" file for instructions on this directory"},
      {12, ""},
      {13, "R  Return (to previous menu)"},
      {14, ""},
      {15, "    Enter selection: R"},
      {16, ""},
  };
  for (const auto& [row, text] : lines) {
    const bool menu_line = row >= 6 && row <= 13;
    EXPECT_EQ(pc.row_bytes(row), framed((menu_line ? std::string(10, ' ') : "") + text)) << row;
    if (!text.empty()) {
      EXPECT_EQ(pc.attr(row, menu_line ? 11 : 5), norm) << row;
    }
  }
  EXPECT_EQ(pc.attr(15, 22), rt::enhanced_attribute());

  // A character that is no choice is refused and the field waits for another.
  pc.type("07");
  ASSERT_TRUE(pc.run_menu());
  EXPECT_TRUE(at_reports_menu(pc));
  EXPECT_EQ(pc.row_bytes(15).substr(5, 18), "Enter selection: 7");
  pc.type("07");
  pc.press("Esc");
  ASSERT_TRUE(pc.run_menu());
  EXPECT_TRUE(at_main_menu(pc));

  // Enter alone keeps "R"; Esc leaves too.
  for (const char* key : {"Enter", "Esc"}) {
    SCOPED_TRACE(key);
    pc.type("0");
    pc.press(key);
    ASSERT_TRUE(pc.run_menu());
    EXPECT_TRUE(at_main_menu(pc));
  }

  // Choices 2 to 4 ask the library question over the selection prompt, proposing "L".
  for (const char* choice : {"2", "3", "4"}) {
    pc.type(std::string("0") + choice);
    ASSERT_TRUE(pc.run_menu());
    EXPECT_EQ(pc.row_bytes(15),
              framed("    Include only products in Library (L), or all products (A)? L"))
        << choice;
    EXPECT_EQ(pc.attr(15, 64), rt::enhanced_attribute());
  }
}

// The listing by type: groups by type as stored, only entries with a library file, and
// TEMP.NTX left in force for the conversions that follow in the same visit to the menu.
TEST(ReportsMenu, ListingByTypeAndTheOrderItLeaves) {
  const std::string long_type = "Long" + std::string(42, 'g');  // 46 characters
  ReportsPc pc({
      {"Alpha", "Script", "ALPHA", 2, day(1992, 3, 5), "Flowing script."},
      {"Beta", "Decorative", "BETA", 1, 0, ""},
      {"Gamma", "script", "GAMMA", 12, day(1991, 12, 31), "Lower-case type."},
      {"Delta", "Decorative", "", 4, day(1992, 1, 1), "No library file."},
      {"Eps", "Hidden", "", 5, day(1992, 1, 1), "A type with no library file."},
      {"Zeta", long_type, "ZETA", 7, day(2003, 7, 4),
       "A description long enough to need a second line, and this is it."},
      {"Aaa", "Decorative", "ABLE", 3, day(1992, 1, 15), "Able desc"},
  });
  const auto names = [](std::vector<std::string> v) {
    for (auto& n : v) n = pad(n, 10);
    return v;
  };
  const auto table_order = names({"Alpha", "Beta", "Gamma", "Delta", "Eps", "Zeta", "Aaa"});
  const auto type_order = names({"Delta", "Aaa", "Beta", "Eps", "Zeta", "Alpha", "Gamma"});

  // Choice 3 right on entering the menu follows the table.
  pc.type("03A");
  ASSERT_TRUE(pc.run_menu());
  EXPECT_EQ(col_names(pc.file("DATABASE.COL")), table_order);
  // After choice 1 in the same visit: type and file name.
  pc.type("013A");
  ASSERT_TRUE(pc.run_menu());
  EXPECT_EQ(col_names(pc.file("DATABASE.COL")), type_order);
  ASSERT_EQ(rt::area(1).indexes().size(), 1u);
  EXPECT_EQ(rt::area(1).controlling()->key_text(), "type+catname");
  EXPECT_TRUE(rt::console_on());
  EXPECT_FALSE(rt::alternate_file_open());

  const std::string heading = "File Name     Date     Disk#   Description";
  const std::string dashes(78, '-');
  const std::vector<std::string> expected = {
      std::string(10, ' ') + "PD/Shareware File Listings for " + kTitle + ".",
      std::string(18, ' ') + std::string(reports::kListingNotice),
      std::string(15, ' ') + std::string(reports::kListingPhones),
      "", "", std::string(25, '*') + "  Decorative Files  " + std::string(33, '*'), heading, dashes,
      "ABLE.ZIP      01/15/92    3    Able desc",
      "BETA.ZIP        /  /      1    ",
      "", "", std::string(25, '*') + "  " + long_type + " Files  ", heading, dashes,
      "ZETA.ZIP      07/04/03    7    A description long enough to need a second ",
      std::string(14, ' ') + "line, and this is it.",
      "", "", std::string(25, '*') + "  Script Files  " + std::string(37, '*'), heading, dashes,
      "ALPHA.ZIP     03/05/92    2    Flowing script.",
      "", "", std::string(25, '*') + "  script Files  " + std::string(37, '*'), heading, dashes,
      "GAMMA.ZIP     12/31/91   12    Lower-case type.",
  };
  const std::string file = pc.file("TYPELIST.TXT");
  // The first line is not begun by a line break; the last has none after it.
  EXPECT_EQ(file.substr(0, 10), std::string(10, ' '));
  EXPECT_EQ(crlf_lines(file), expected);
  EXPECT_EQ(expected[5].size(), 78u);
  EXPECT_EQ(expected[21].size(), 78u);

  // A new visit to the menu closes the index again.
  pc.type("03A");
  ASSERT_TRUE(pc.run_menu());
  EXPECT_EQ(col_names(pc.file("DATABASE.COL")), table_order);
  // Choice 2 after choice 1 closes the index it builds, the type index being gone already:
  // the table's order again, until choice 1 runs once more.
  pc.type("012A3A");
  ASSERT_TRUE(pc.run_menu());
  EXPECT_EQ(col_names(pc.file("DATABASE.COL")), table_order);
  EXPECT_TRUE(rt::area(1).indexes().empty());
  pc.type("012A13A");
  ASSERT_TRUE(pc.run_menu());
  EXPECT_EQ(col_names(pc.file("DATABASE.COL")), type_order);
}

// The screen while the listing is written: the message and one dot per type group. The first
// group opens whatever its type holds, also a type that begins like no type at all would.
TEST(ReportsMenu, ListingShowsOneDotPerGroup) {
  ReportsPc pc({{"A", "ZZZZZZZ", "A", 1, 0, "a"}, {"B", "zz", "B", 1, 0, "b"}, {"C", "zz", "C", 1, 0, "c"},
                {"D", "zzz", "D", 1, 0, "d"}});
  ASSERT_EQ(pc.run([] { reports::DISKLIST(); }).ending, test_support::Ending::kReturned);
  EXPECT_EQ(pc.row_bytes(5), pad("     Writing report to file \"Typelist.txt\"...", 80));
  EXPECT_TRUE(rt::console_on());
  const std::vector<std::string> lines = crlf_lines(pc.file("TYPELIST.TXT"));
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[5], reports::type_heading("ZZZZZZZ"));
  EXPECT_EQ(lines[8].substr(0, 9), "A.ZIP    ");
}

TEST(ReportsMenu, ReportByDiskNumber) {
  const std::string long_text = std::string(60, 'd') + "12345" + "cut off";
  ReportsPc pc({
      {"Null", "T", "NULLF", 0, 0, "outside the library"},
      {"Two", "T", "TWO", 2, 0, long_text},
      {"OneA", "T", "ONE", 1, 0, "first on one"},
      {"Ten", "T", "TEN", 10, 0, "line\r\nbreak"},
      {"OneB", "T", "ONEB", 1, 0, ""},
  });
  // From diskette 1 on, in diskette order and table order within one diskette; CATNAME at
  // its full width; 65 characters of the description at most.
  const std::string expected = "\r\n  1 ONE      first on one"
                               "\r\n  1 ONEB     "
                               "\r\n  2 TWO      " + long_text.substr(0, 65) +
                               "\r\n 10 TEN      line\r\nbreak"
                               "\x1a";
  for (const char* answer : {"L", "A"}) {
    SCOPED_TRACE(answer);
    std::filesystem::remove(pc.host_path("DISKLIST.TXT"));
    pc.type(std::string("02") + answer);
    ASSERT_TRUE(pc.run_menu());
    EXPECT_EQ(pc.file("DISKLIST.TXT"), expected);
    // No index, no filter; line output shows on the screen again.
    EXPECT_TRUE(rt::area(1).indexes().empty());
    EXPECT_EQ(rt::area(1).filter_text(), "");
    EXPECT_TRUE(rt::console_on());
    EXPECT_FALSE(rt::alternate_file_open());
  }

  // No entry on diskette 1: the report holds only its closing byte.
  ReportsPc none({{"Null", "T", "NULLF", 0, 0, "x"}, {"Two", "T", "TWO", 2, 0, "y"}});
  none.type("02A");
  ASSERT_TRUE(none.run_menu());
  EXPECT_EQ(none.file("DISKLIST.TXT"), "\x1a");
}

TEST(ReportsMenu, ColumnarAndDelimitedConversions) {
  ReportsPc pc({
      {"Say \"hi\"", "Fonts", "SAYHI", 1, day(1992, 3, 5), "never written"},
      {"", "", "", 0, 0, "nor this"},
      {"Gamma", "Script", "GAMMA", 3, day(2001, 1, 2), "d"},
  });
  // Every non-memo field in table order; PRICE was 1.50, 11.50, 21.50.
  const std::string col1 = pad("Say \"hi\"", 10) + pad("Fonts", 50) + "SAYHI   " + "  1" + "19920305" + "  1.50\r\n";
  const std::string col2 = std::string(10 + 50 + 8, ' ') + "  0" + std::string(8, ' ') + " 11.50\r\n";
  const std::string col3 = pad("Gamma", 10) + pad("Script", 50) + "GAMMA   " + "  3" + "20010102" + " 21.50\r\n";
  const std::string del1 = "\"Say \"hi\"\",\"Fonts\",\"SAYHI\",1,19920305,1.50\r\n";
  const std::string del2 = "\"\",\"\",\"\",0,,11.50\r\n";
  const std::string del3 = "\"Gamma\",\"Script\",\"GAMMA\",3,20010102,21.50\r\n";
  struct Run {
    const char* keys;
    const char* file;
    std::string expected;
  };
  const std::vector<Run> runs = {
      {"03L", "DATABASE.COL", col1 + col3 + "\x1a"},
      {"03A", "DATABASE.COL", col1 + col2 + col3 + "\x1a"},
      {"04L", "DATABASE.DEL", del1 + del3 + "\x1a"},
      {"04A", "DATABASE.DEL", del1 + del2 + del3 + "\x1a"},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.keys);
    pc.type(r.keys);
    ASSERT_TRUE(pc.run_menu());
    EXPECT_EQ(pc.file(r.file), r.expected);
    EXPECT_EQ(rt::area(1).filter_text(), "");
  }

  // Nothing in the library: answer "L" makes empty files, without even the closing byte.
  ReportsPc outside({{"Zero", "T", "ZERO", 0, 0, "x"}});
  outside.write_file("DATABASE.COL", "old");
  outside.type("03L04L");
  ASSERT_TRUE(outside.run_menu());
  EXPECT_TRUE(outside.file_exists("DATABASE.COL"));
  EXPECT_EQ(outside.file("DATABASE.COL"), "");
  EXPECT_TRUE(outside.file_exists("DATABASE.DEL"));
  EXPECT_EQ(outside.file("DATABASE.DEL"), "");
}

std::string host_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(ReportsMenu, ReadmeMissingPrintedAndRead) {
  const std::filesystem::path printed =
      std::filesystem::temp_directory_path() / ("reports-printed-" + std::to_string(getpid()));
  std::filesystem::remove(printed);
  ReportsPc pc({{"A", "T", "A", 1, 0, "a"}}, {"PC_PRINT=tee " + printed.string()});

  // No README: the message, and any key goes back to the menu.
  for (const char* choice : {"5", "6"}) {
    SCOPED_TRACE(choice);
    pc.type(std::string("0") + choice);
    ASSERT_TRUE(pc.run_menu());
    EXPECT_EQ(pc.row_bytes(5), pad("     Sorry, can't find the README file. Press any key to continue.", 80));
    pc.type(std::string("0") + choice + "x");
    ASSERT_TRUE(pc.run_menu());
    EXPECT_TRUE(at_reports_menu(pc));
  }
  EXPECT_FALSE(std::filesystem::exists(printed));

  const std::string readme = "Read me first\r\nThe second line\r\n\x1a";
  pc.write_file("readme", readme);
  // Printing copies the file unchanged to the print command and shows nothing.
  pc.type("05");
  ASSERT_TRUE(pc.run_menu());
  EXPECT_TRUE(at_reports_menu(pc));
  for (int i = 0; i < 100 && host_file(printed) != readme; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(host_file(printed), readme);
  std::filesystem::remove(printed);

  // Reading shows the file in the text viewer with the key help below it; Esc leaves.
  pc.type("06");
  ASSERT_TRUE(pc.run_menu());
  EXPECT_NE(pc.screen_text().find("Read me first"), std::string::npos);
  EXPECT_NE(pc.screen_text().find("The second line"), std::string::npos);
  EXPECT_EQ(pc.row_bytes(24), pad(std::string(28, ' ') + "Press <Esc> key to exit.", 80));
  EXPECT_EQ(pc.attr(24, 28), rt::colour_pair_attribute("n/w"));
  pc.type("06");
  pc.press("Esc");
  ASSERT_TRUE(pc.run_menu());
  EXPECT_TRUE(at_reports_menu(pc));
  EXPECT_EQ(pc.screen_text().find("Read me first"), std::string::npos);
}

}  // namespace
