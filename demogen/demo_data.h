// The demo collection's contents: a deterministic set of font products, vendors and types.
// The same seed and the same "today" always give the same collection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct Product {
  std::string name, vendor, goodaddres, address1, address2, address3, country, phones, price, type;
  std::string catname;  // blank: no library file
  int disknum = 0;      // 0: not in the library
  int filesize = 0;     // size of the ZIP archive (set once it is written)
  int32_t reldate = 0;  // Julian day numbers
  int32_t adddate = 0;
  std::string descriptio, advert;  // code page 437 bytes
};

struct ProductType {
  std::string type, definition;
};

// Julian day number of a calendar date.
int32_t julian_day(int year, int month, int day);

std::vector<ProductType> product_types();
// `count` products; dates spread over several years up to `today`, some in its last 180 days.
std::vector<Product> products(int count, int32_t today, uint64_t seed);
// Entries delivered as pending (MORERECS), distinct from the catalogue's.
std::vector<Product> pending_products(int32_t today);
// The collection's README text (CR LF lines).
std::string collection_readme();

}  // namespace demo
