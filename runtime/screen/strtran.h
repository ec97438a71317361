// STRTRAN: replaces every occurrence of a search text in a text.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// Occurrences are found from left to right and do not overlap; the replacement is not searched
// again. An empty search text finds nothing, so the text comes back unchanged.
std::string STRTRAN(std::string_view text, std::string_view search, std::string_view replacement);

// Makes STRTRAN callable from expressions held as text.
void register_strtran_function();

}  // namespace rt
