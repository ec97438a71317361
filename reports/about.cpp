/*
 * Draws the About screen: CUSTHELP clears the screen and paints the constant texts of kTexts at
 * fixed rows in the HI and NORM colours read from the program's variables, with the TITLE variable
 * set into the top of the frame. about_texts hands out the same constant, so other code sees
 * exactly the texts the screen shows. After drawing, pending keys are dropped and the next key's
 * code is stored in M.
 */
#include "reports/about.h"

#include <string>

#include "common/program_vars.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen.h"
#include "common/frame.h"

namespace reports {

namespace {

using common::text_var;

// Being constexpr, the texts can be measured by the static_asserts below at compile time, so a
// text edited to another length stops the build instead of shifting the layout.
constexpr AboutTexts kTexts = {
    "*** Maple Ridge Software Shareware Disks ***",
    {
        "Maple Ridge Software, PO Box 4417, Salem",
        "Voice (555) 014-2277   Fax (555) 014-2278   E-mail orders@mapleridge.tst",
        "UK 01632 960441  Canada (555) 016-3390",
        "Australia 5550 182 77",
    },
    {
        "Maple Ridge Software produces shareware and public-domain libraries for a",
        "wide range of subjects: business, education, games, graphics, history,",
        "programming, science, utilities, clip art and TrueType fonts, among many",
        "others. Each product that we carry is described in our catalogue database",
        "of PC products, which lists its vendor, its price and the versions of each,",
        "together with the disk that holds it. All of these libraries are now",
        "available on CD-ROM from this address.",
    },
    {
        "Each product is taken from its author or publisher, checked for viruses,",
        "tested and packed into its own ZIP archive with the files it needs to run.",
        "Vendors are written to every year to confirm their addresses and prices, and",
        "new versions replace the old ones as soon as they arrive. Entries that have",
        "changed carry a new date, so that the recent changes are easy to find.",
    },
};

// The screen's layout fixes each text's length.
static_assert(kTexts.heading.size() == 44);
static_assert(kTexts.contacts[0].size() == 40 && kTexts.contacts[1].size() == 72 &&
              kTexts.contacts[2].size() == 38 && kTexts.contacts[3].size() == 21);
static_assert(kTexts.products[0].size() == 73 && kTexts.products[1].size() == 70 &&
              kTexts.products[2].size() == 72 && kTexts.products[3].size() == 73 &&
              kTexts.products[4].size() == 75 && kTexts.products[5].size() == 68 &&
              kTexts.products[6].size() == 38);
static_assert(kTexts.assembly[0].size() == 72 && kTexts.assembly[1].size() == 74 &&
              kTexts.assembly[2].size() == 76 && kTexts.assembly[3].size() == 75 &&
              kTexts.assembly[4].size() == 70);

}  // namespace

const AboutTexts& about_texts() { return kTexts; }

void CUSTHELP() {
  rt::Procedure proc("CUSTHELP");
  // The colour and title strings are read once, before drawing, and reused for every colour
  // switch.
  const std::string norm = text_var("NORM"), hi = text_var("HI"), title = text_var("TITLE");
  rt::clear_screen();

  rt::set_colour(hi);
  common::CENTER(1, std::string(kTexts.heading));
  rt::set_colour(norm);
  common::full_frame();
  rt::set_colour(hi);
  // The title's start column counts two characters more than are written.
  rt::say(0, common::centred_column(int(title.size()) + 4), " " + title + " ");
  rt::set_colour(norm);

  common::CENTER(2, std::string(kTexts.contacts[0]));
  common::CENTER(3, std::string(kTexts.contacts[1]));
  // These rows follow the row the previous line left the cursor on, one lower each, so the last
  // two contacts land on rows 4 and 5.
  common::CENTER(rt::row() + 1, std::string(kTexts.contacts[2]));
  common::CENTER(rt::row() + 1, std::string(kTexts.contacts[3]));
  // An empty centred line moves the cursor to row 6, so the products text starts at row 7.
  common::CENTER(rt::row() + 1, "");

  int row = rt::row() + 1;
  for (std::string_view line : kTexts.products) rt::say(row++, 2, std::string(line));
  // Two rows on from the last products line (13) leave row 14 blank and start the assembly text at
  // 15.
  row = rt::row() + 2;
  for (std::string_view line : kTexts.assembly) rt::say(row++, 2, std::string(line));

  rt::set_colour(hi);
  rt::say(23, 15, "Strike any key to continue...");
  rt::set_colour(norm);

  // Keys typed before the screen appeared are dropped, so only a key struck while it shows closes
  // it.
  rt::discard_pending_keys();
  rt::set_var("M", rt::Value::number(rt::inkey(0)));
}

}  // namespace reports
