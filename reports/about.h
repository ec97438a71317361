// CUSTHELP: the About screen of main menu choice "H": the catalogue's maker, its distributors
// and how the collection is put together, with the edition title on the frame.
#pragma once

#include <array>
#include <string_view>

namespace reports {

// The maker's texts, in drawing order.
struct AboutTexts {
  std::string_view heading;                   // row 1, centred, HI
  std::array<std::string_view, 4> contacts;   // rows 2 to 5, centred: address, telephone line, distributors
  std::array<std::string_view, 7> products;   // rows 7 to 13 at column 2
  std::array<std::string_view, 5> assembly;   // rows 15 to 19 at column 2
};
const AboutTexts& about_texts();

// Shows the screen, waits for any key (its code goes into M) and returns.
void CUSTHELP();

}  // namespace reports
