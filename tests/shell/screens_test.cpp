// The screens behind the menu's letters and the hidden choice: the About screen and the
// diskette screen with its saved location.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "reports/about.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/memvars/mem_vars.h"
#include "common/frame.h"
#include "platform/host_defaults.h"
#include "tests/shell/shell_fixture.h"

namespace {

using shell_test::entries;
using shell_test::ShellPc;
using test_support::Ending;

// Gives the named variable's text, or "<no text>" when it is missing or not character, so a failed
// expectation shows which of the two happened.
std::string var_text(const char* name) {
  const rt::Value* v = rt::find_var(name);
  return v && v->is_char() ? v->str : "<no text>";
}

// Every scenario here starts from the same two tables: a catalogue of two entries, Font 1 and Font
// 2, at C:\CAT\TRUETYPE and a type table at C:\CAT\DBTYPES.
void collection(ShellPc& pc) {
  pc.write_catalogue("CAT/TRUETYPE", entries("Font", 2));
  pc.write_types("CAT/DBTYPES");
}

TEST(AboutScreen, Layout) {
  {
    ShellPc pc;
    collection(pc);
    // The letter h opens the About screen, and the run then stops when the screen waits for a key
    // that was never typed.
    pc.type("h");
    ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
    const auto& t = reports::about_texts();
    const uint8_t norm = rt::colour_pair_attribute("w/b"), hi = rt::colour_pair_attribute("+gr/b");
    struct Line {
      int row, col;
      std::string_view text;
      uint8_t attr;
    };
    // The heading is centred as a 44-character text, which is the length the table below pins for
    // it.
    std::vector<Line> lines = {{1, common::centred_column(44), t.heading, hi}};
    for (int i = 0; i < 4; ++i)
      lines.push_back({2 + i, common::centred_column(int(t.contacts[size_t(i)].size())), t.contacts[size_t(i)], norm});
    for (int i = 0; i < 7; ++i) lines.push_back({7 + i, 2, t.products[size_t(i)], norm});
    for (int i = 0; i < 5; ++i) lines.push_back({15 + i, 2, t.assembly[size_t(i)], norm});
    lines.push_back({23, 15, "Strike any key to continue...", hi});
    // Every text's length is pinned, so a changed wording that would shift the layout fails here;
    // the 18 lines are the heading, 4 contacts, 7 products, 5 assembly lines and the closing
    // prompt.
    const int lengths[] = {44, 40, 72, 38, 21, 73, 70, 72, 73, 75, 68, 38, 72, 74, 76, 75, 70, 29};
    ASSERT_EQ(lines.size(), std::size(lengths));
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      EXPECT_EQ(int(l.text.size()), lengths[i]) << l.row;
      const std::string row = pc.row_bytes(l.row);
      // Each text must stand at its column, and the check after it compares the rest of columns 1
      // to 78 with spaces: for a 68-character line at column 2, that is column 1 before it and
      // columns 70 to 78 after it, ten in all.
      EXPECT_EQ(row.substr(size_t(l.col), l.text.size()), l.text) << l.row;
      // Nothing else on the row inside the frame.
      EXPECT_EQ(row.substr(1, size_t(l.col) - 1) + row.substr(size_t(l.col) + l.text.size(), 79 - size_t(l.col) - l.text.size()),
                std::string(78 - l.text.size(), ' '))
          << l.row;
      EXPECT_EQ(pc.attr(l.row, l.col), l.attr) << l.row;
    }
    // Row 6, between the contacts and the products, is blank inside the frame.
    EXPECT_EQ(pc.row_bytes(6).substr(1, 78), std::string(78, ' '));
    // The edition title on the frame's top line, one column left of centre.
    const std::string title = " " + var_text("TITLE") + " ";
    // For a title of 20 characters including its spaces, at = 40 - (20 + 3) / 2 = 40 - 11 = 29,
    // and the byte just before it is checked as well.
    const size_t at = size_t(40 - (int(title.size()) + 2 + 1) / 2);
    EXPECT_EQ(pc.row_bytes(0).substr(at, title.size()), title);
    EXPECT_EQ(pc.row_bytes(0)[at - 1], '\xCD');
    EXPECT_EQ(pc.attr(0, int(at)), hi);
    // Row 24, column 79 is checked too, so the frame reaches the screen's last cell.
    EXPECT_EQ(pc.row_bytes(24)[79], '\xBC');
  }
}

TEST(AboutScreen, AnyKeyReturnsToTheMenu) {
  // Esc, Enter and an ordinary letter must each leave the screen, and each one runs on a fresh PC.
  for (const char* key : {"Esc", "Enter", "x"}) {
    SCOPED_TRACE(key);
    ShellPc pc;
    collection(pc);
    pc.type("h");
    pc.press(key);
    ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
    // Row 19 holds the menu's prompt, which shows that the About screen has closed.
    EXPECT_EQ(pc.row_bytes(19).substr(5, 18), "Enter selection: R");
  }
}

TEST(DisketteScreen, ProposesTheLibraryOnTheCdromAndKeepsTheAnswer) {
  ShellPc pc;
  collection(pc);
  // The byte typed here is the menu's hidden choice, which opens the diskette screen.
  pc.type("\xC8");
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  struct Line {
    int row, col;
    std::string text;
  } const lines[] = {
      {9, 5, "Make 3.5\" HD library (35HD)"},
      {12, 5, "Enter Selection:      "},
      {13, 5, "(Leave blank to exit)"},
      {14, 5, "Enter location of library ZIP files (CD-ROM directory)"},
      {15, 8, "For example, H:\\CATDIRS Z:\\TRUETYPE         "},
      {17, 5, "This program needs Nortons \"FD\" program on path to set dates."},
      {18, 5, "Don't worry about 'Required parameter missing' messages."},
      {19, 5, "You may need DOS 5.0 to format disks."},
  };
  // Rows 12 and 15 include the trailing spaces of their input fields; the proposal Z:\TRUETYPE
  // follows the 24-character example text that starts at column 8, so it starts at column 32.
  for (const Line& l : lines) EXPECT_EQ(pc.row_bytes(l.row).substr(size_t(l.col), l.text.size()), l.text) << l.row;
  EXPECT_EQ(pc.row_bytes(1).substr(size_t(common::centred_column(19)), 19), "Copy files to disks");
  EXPECT_EQ(pc.attr(1, common::centred_column(19)), rt::colour_pair_attribute("+gr/b"));
  EXPECT_EQ(pc.attr(9, 5), rt::colour_pair_attribute("w/b"));
  // Column 32 is the start of the location field, which is shown in the enhanced colour.
  EXPECT_EQ(pc.attr(15, 32), rt::colours().enhanced);
  EXPECT_EQ(pc.row_bytes(3)[0], '\xCC');
}

TEST(DisketteScreen, LocationIsSavedTrimmedInCapitalsAndSplitForTheBuilder) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // after the choice
    const char* saved;
    const char* drive;
    const char* dir;
  } const cases[] = {
      {"blank selection, proposal kept", {"Enter", "Enter"}, "Z:\\TRUETYPE", "Z:", "\\TRUETYPE"},
      {"35hd and another location", {"3", "5", "h", "d", "Enter", "Ctrl-Y", "c", ":", "\\", "f", "o", "n", "t", "s", "Enter",
        // the builder: Esc at its questions, Esc at its first prompt, a key after it ends
        "Esc", "Esc", "x"},
       "C:\\FONTS", "C:", "\\FONTS"},
      {"Esc keeps what was assigned", {"Esc"}, "Z:\\TRUETYPE", "Z:", "\\TRUETYPE"},
  };
  // In the first case the blank selection exits and the proposal is saved as it was; in the
  // second, 35hd and a new location start the builder, which two Esc presses and a key then leave;
  // in the third, Esc leaves at once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellPc pc;
    collection(pc);
    // C:\FONTS holds one ZIP file, so the location typed in the second case is accepted.
    std::filesystem::create_directories(pc.host("FONTS"));
    std::ofstream(pc.host("FONTS/ONE.ZIP")) << "zip";
    pc.type("\xC8");
    for (const auto& k : c.keys) pc.press(k);
    ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
    EXPECT_EQ(pc.row_bytes(19).substr(5, 18), "Enter selection: R");  // back at the menu
    // The saved location is split into a two-character drive and the rest as the directory; the
    // typed c:\fonts comes back as C:\FONTS.
    EXPECT_EQ(var_text("DEFZIPDRIV"), c.drive);
    EXPECT_EQ(var_text("DEFZIPDIR"), c.dir);
    ASSERT_TRUE(pc.exists("CAT/ZIPSOURC.MEM"));

    // The saved file holds the one variable; the next visit proposes it.
    rt::release_var("ZIPSOURCE");
    // ZIPSOURCE is released first, so the value checked next can only have come from the saved
    // file.
    rt::restore_variables("C:\\CAT\\ZIPSOURC");
    EXPECT_EQ(var_text("ZIPSOURCE"), c.saved);
    // close_all resets the run-time, so on the second visit the field can only show what the saved
    // file proposes.
    pc.close_all();
    pc.type("\xC8");
    ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
    // The field is 20 columns wide: C:\FONTS, which has 8 characters, is followed by 12 spaces.
    std::string shown = c.saved;
    shown.resize(20, ' ');
    EXPECT_EQ(pc.row_bytes(15).substr(32, 20), shown);
  }
}

// A library cannot be built from a folder without archives: the folder is named and asked
// for again; a folder with archives then starts the builder, and Esc leaves without it.
TEST(DisketteScreen, AFolderWithoutZipFilesIsNamedAndAskedAgain) {
  struct Case {
    const char* typed;
    const char* message;
  } const cases[] = {
      {"c:\\nosuch", "There is no folder C:\\NOSUCH. Type another or press Esc."},
      {"c:\\empty", "There is no ZIP file in C:\\EMPTY. Type another or press Esc."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Every case runs twice on fresh PCs: once leaving with Esc at the repeated question, and once
    // answering with a folder that holds an archive.
    for (const bool leave : {false, true}) {
      ShellPc pc;
      collection(pc);
      // EMPTY exists and holds a file that is not a ZIP, so it gets the second message, while
      // NOSUCH is never made.
      std::filesystem::create_directories(pc.host("EMPTY"));
      std::ofstream(pc.host("EMPTY/README.TXT")) << "no archive";
      std::filesystem::create_directories(pc.host("FONTS"));
      std::ofstream(pc.host("FONTS/ONE.ZIP")) << "zip";
      // The diskette screen, its kind of disk, and the folder of the case.
      const auto answer_with_the_folder = [&] {
        pc.type("\xC8");
        pc.type("35hd");
        pc.press("Enter");
        pc.press("Ctrl-Y");
        pc.type(c.typed);
        pc.press("Enter");
      };
      answer_with_the_folder();
      ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
      // The message on row 21 names the folder in capitals, whatever case was typed.
      EXPECT_EQ(pc.row_bytes(21).substr(5, std::string(c.message).size()), c.message);
      EXPECT_EQ(pc.row_bytes(12).substr(22, 5), "35HD ");  // asked again, the answers kept

      // The second run starts from a reset run-time and types the same answers before the branch.
      pc.close_all();
      answer_with_the_folder();
      if (leave) {
        pc.press("Esc");
        ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
        EXPECT_EQ(pc.row_bytes(19).substr(5, 18), "Enter selection: R");  // back at the menu
        // Leaving also clears the message from row 21.
        EXPECT_EQ(pc.row_bytes(21).find("There is no"), std::string::npos);
      } else {
        // From the repeated question, Down, Ctrl-Y and c:\fonts give a folder with an archive,
        // which the saved directory and row 4 then confirm.
        pc.press("Down");
        pc.press("Ctrl-Y");
        pc.type("c:\\fonts");
        pc.press("Enter");
        ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
        EXPECT_EQ(var_text("DEFZIPDIR"), "\\FONTS");
        EXPECT_EQ(pc.row_bytes(4).substr(5, 21), "Date for directories?");  // the builder asks
      }
    }
  }
}

TEST(DisketteScreen, SavedFileWithoutTheLocationFallsBackToTheProposal) {
  ShellPc pc;
  collection(pc);
  // The saved file holds only OTHER, under the name the screen restores from; resetting the
  // run-time then drops OTHER from memory, so the screen must fall back to Z:\TRUETYPE.
  rt::set_var("OTHER", rt::Value::chr("X"));
  rt::save_variables("C:\\CAT\\ZIPSOURC", "OTHER");
  test_support::reset_runtime();
  pc.type("\xC8");
  ASSERT_EQ(pc.run_program().ending, Ending::kInputExhausted);
  EXPECT_EQ(pc.row_bytes(15).substr(32, 20), "Z:\\TRUETYPE         ");
}

TEST(HostBoot, CdromBesideTheProgramIsDriveZUnlessSet) {
  char pattern[] = "/tmp/hbXXXXXX";
  // mkdtemp replaces the X's with a unique name and creates the folder, which serves as the
  // program's folder here.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  // Without a CdRom folder beside the program, there is no proposal.
  EXPECT_EQ(pc::default_cdrom_folder(dir.string(), nullptr), "");
  std::filesystem::create_directory(dir / "CdRom");
  struct Case {
    const char* setting;
    std::string folder;
  } const cases[] = {
      {nullptr, (dir / "CdRom").string()},
      {"", (dir / "CdRom").string()},
      {"/media/cdrom", ""},
  };
  // An unset or empty setting lets the CdRom folder beside the program be found, whatever its
  // case; any other setting gives an empty result.
  for (const Case& c : cases) EXPECT_EQ(pc::default_cdrom_folder(dir.string(), c.setting), c.folder) << (c.setting ? c.setting : "unset");
  // An empty program folder gives no proposal either.
  EXPECT_EQ(pc::default_cdrom_folder("", nullptr), "");
  std::filesystem::remove_all(dir);
}

TEST(HostBoot, ProgramFolderDosCannotNameBecomesDriveC) {
  const std::string deep = "/tmp/" + std::string(30, 'a') + "/" + std::string(30, 'b');  // \TMP\A...\B...: 66 characters
  struct Case {
    std::string program_folder;
    const char* setting;
    std::string folder;
  } const cases[] = {
      {"/work/main/build/demo", nullptr, ""},
      {"/home/user/catalogue-port/demo", nullptr, ""},
      {"/home/user/My Fonts", nullptr, "/home/user/My Fonts"},
      {"/home/user/fonts.v1.2", nullptr, "/home/user/fonts.v1.2"},
      {deep, nullptr, deep},
      {deep.substr(0, deep.size() - 2), nullptr, ""},  // 64 characters: DOS can still name it
      {"/home/user/My Fonts", "/srv", ""},
      {"/", nullptr, ""},
  };
  // A folder DOS can name gives an empty result, and so do the root and any folder when a setting
  // is given; a space, a second dot or a DOS form over 64 characters makes the program folder
  // itself the result.
  for (const Case& c : cases)
    EXPECT_EQ(pc::default_system_folder(c.program_folder, c.setting), c.folder) << c.program_folder;
}

}  // namespace
