/*
 * Builds the demo catalogue from fixed word lists and a seeded generator. products draws names
 * from stem and suffix pairs, make_product fills vendor, price, type, dates and description, and
 * products then gives each entry a unique eight-character library name and a diskette number.
 * Every random choice comes from one Rng in a fixed order, so the same seed and day give the same
 * entries, while adding, removing or reordering a draw changes everything after it.
 * pending_products uses its own seed for four extra entries, and julian_day gives the day numbers
 * the date fields hold.
 */
#include "demogen/demo_data.h"

#include <algorithm>
#include <map>
#include <set>

namespace demo {

namespace {

// Small deterministic generator (xorshift64*), so the collection is the same on every machine.
class Rng {
 public:
  // A zero seed becomes a fixed non-zero state, because an all-zero xorshift state stays zero on
  // every step.
  explicit Rng(uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545F4914F6CDD1Dull;
  }
  // The result is 0 to n - 1, so n must be positive, and pick needs a non-empty vector.
  int below(int n) { return int(next() % uint64_t(n)); }
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[size_t(below(int(v.size())))]; }

 private:
  uint64_t s_;
};

// make_product draws a product's TYPE by index from these twelve entries, and product_types hands
// out a copy of the whole list with the definitions.
const std::vector<ProductType> kTypes = {
    {"Blackletter", "Gothic and old English faces with broken strokes, after the hands of medieval scribes. "
                    "Good for certificates, menus and mastheads."},
    {"Decorative", "Ornamental display faces with inline, shadow, outline or textured strokes, meant for "
                   "headlines and posters rather than running text."},
    {"Dingbats", "Pictures, arrows, borders, bullets and ornaments in place of letters: a keyboard full of "
                 "small drawings for flyers and newsletters."},
    {"Display", "Large-size headline faces, condensed, extended or heavy, drawn to be read from a distance."},
    {"Font Utility", "Programs that install, list, print, convert or manage TrueType fonts under Windows."},
    {"Handwriting", "Informal faces taken from real handwriting, printing and lettering, for notes, cards and "
                    "a personal touch."},
    {"Monospaced", "Fixed-pitch faces in which every character has the same width: typewriter styles and "
                   "faces for program listings and tables."},
    {"Sans Serif", "Faces without serifs, from geometric to humanist, for headings, signs and clean body text."},
    {"Script", "Connected and flowing faces after pen and brush lettering, for invitations and greetings."},
    {"Serif", "Faces with serifs for books, reports and letters: old style, transitional and modern designs."},
    {"Symbol", "Mathematical, musical, chess, map and other symbol sets laid out on the keyboard."},
    {"Foreign Language", "Faces for Cyrillic, Greek, Hebrew, Arabic and other scripts, with keyboard "
                         "layouts and notes on their use."},
};

// With the 20 suffixes these 52 stems give 1040 distinct names, more than products needs when it
// redraws duplicates, that is up to 600 entries.
const std::vector<std::string> kStems = {
    "Aldine",  "Baskerton", "Calligra", "Dover",   "Elmwood", "Fairfax",  "Garland", "Hartwell","Ironwood",
    "Juniper", "Kestrel",   "Lindsey",  "Meridian", "Nautica", "Orchard", "Pembroke", "Quincy", "Riverside",
    "Saxony",  "Tamarack",  "Umbria",   "Valencia", "Westgate", "Yardley", "Zephyr",  "Bramble", "Copperplate",
    "Driftwood", "Emberly", "Foxglove", "Granite",  "Heather", "Inkwell", "Jasper",  "Kingsley", "Lantern",
    "Marigold", "Nightshade", "Oberon", "Parchment", "Quarry", "Rosewood", "Stencil", "Thistle", "Upland",
    "Vellum",  "Willow",    "Yeoman",   "Zanzibar", "Ashford", "Birchwood", "Cobalt"};

const std::vector<std::string> kSuffix = {
    "Roman", "Script", "Bold", "Light", "Condensed", "Display", "Titling", "Italic", "Hand", "Text",
    "Gothic", "Shadow", "Outline", "Initials", "Mono", "Sans", "Ornaments", "Caps", "Deco", "Brush"};

struct Vendor {
  std::string name, address1, address2, address3, country, phones;
};

const std::vector<Vendor> kVendors = {
    {"Arcadia Type Foundry", "14 Mill Lane", "Suite 3", "Portland, OR 97201", "USA", "(503) 555-0142"},
    {"Bitstream Valley Fonts", "PO Box 2210", "", "Austin, TX 78768", "USA", "(512) 555-0198"},
    {"Caract\x82res Libres", "27 rue des Lilas", "", "75019 Paris", "France", "+33 1 55 55 01 27"},
    {"Dingbat Dan's Shareware", "8 Elm Street", "Apt 2B", "Madison, WI 53703", "USA", "(608) 555-0110"},
    {"Eastgate Lettering", "3 Marine Parade", "", "Brighton BN1 2AB", "England", "+44 1273 555012"},
    {"Fontworks of Toronto", "1200 Queen St W", "Unit 5", "Toronto ON M6J 1J5", "Canada", "(416) 555-0177"},
    {"Gr\x81newald Schriften", "Lindenstra\xE1" "e 9", "", "10115 Berlin", "Germany", "+49 30 5550 1299"},
    {"Hollow Oak Software", "Rt 2 Box 77", "", "Boone, NC 28607", "USA", "(704) 555-0133"},
    {"Inkblot Design", "55 Collins St", "Level 4", "Melbourne VIC 3000", "Australia", "+61 3 5550 1144"},
    {"Jens \x8F" "kerlund Typografi", "Storgatan 12", "", "111 51 Stockholm", "Sweden", "+46 8 555 012 33"},
    {"Keystroke Graphics", "901 Market St", "Suite 410", "San Francisco, CA 94103", "USA", "(415) 555-0161"},
    {"Letraform Studio", "18 Canal Walk", "", "Dublin 2", "Ireland", "+353 1 555 0188"},
    {"Mu\xA4oz Tipograf\xA1" "a", "Calle Mayor 40", "", "28013 Madrid", "Spain", "+34 91 555 0140"},
    {"Northern Lights Fonts", "PO Box 88", "", "Anchorage, AK 99501", "USA", "(907) 555-0105"},
    {"Olde Towne Press", "6 Church Row", "", "Williamsburg, VA 23185", "USA", "(804) 555-0150"},
    {"Pixel & Quill", "402 Pine Ave", "", "Boulder, CO 80302", "USA", "(303) 555-0123"},
    {"Qu\x82" "bec Caract\x8Ares", "88 rue Saint-Paul", "", "Montr\x82" "al QC H2Y 1H3", "Canada", "(514) 555-0190"},
    {"Runestone Software", "12 Viking Way", "", "Minneapolis, MN 55401", "USA", "(612) 555-0171"},
    {"Sch\x94nschrift Verlag", "Hauptstra\xE1" "e 101", "", "80331 M\x81nchen", "Germany", "+49 89 5550 3310"},
    {"Typecraft Associates", "2500 Main St", "Box 12", "Kansas City, MO 64108", "USA", "(816) 555-0111"},
    {"Uptown Type Co.", "77 West 45th St", "Floor 9", "New York, NY 10036", "USA", "(212) 555-0166"},
    {"Vector Vision", "31 Lakeshore Dr", "", "Chicago, IL 60611", "USA", "(312) 555-0102"},
    {"Woodcut Fonts", "9 Forest Rd", "", "Eugene, OR 97401", "USA", "(503) 555-0129"},
    {"Xanadu Letterworks", "410 Ocean Blvd", "", "Santa Cruz, CA 95060", "USA", "(408) 555-0183"},
    {"Y\x81" "ksel Yaz\x8B Tipleri", "Istiklal Cad. 55", "", "80050 Istanbul", "Turkey", "+90 212 555 0155"},
    {"Zenith Shareware", "PO Box 401", "", "Tucson, AZ 85701", "USA", "(602) 555-0147"},
};

const std::vector<std::string> kPrices = {"$10 shareware", "$15 shareware", "$20 shareware", "$25.00",
                                          "Free",          "Freeware",      "$5 postcard",   "$12.50",
                                          "$30 registered", "Donation"};

const std::vector<std::string> kOpenings = {
    "A TrueType font for Windows 3.1",
    "This shareware typeface",
    "A hand-tuned TrueType version of a classic design",
    "An original design",
    "A complete character set",
    "A carefully hinted face"};

const std::vector<std::string> kMiddles = {
    "with upper and lower case, figures and punctuation",
    "with the full Windows character set including accented letters",
    "drawn from nineteenth-century wood type specimens",
    "suited to headlines, posters and greeting cards",
    "that prints cleanly on 9-pin and laser printers alike",
    "with kerning pairs for the common letter combinations",
    "including small capitals and old-style figures"};

const std::vector<std::string> kClosings = {
    "Registration brings the bold and italic weights.",
    "Registered users receive a printed specimen book.",
    "Includes a Windows Write document with a character map.",
    "Also works with Adobe Type Manager after conversion.",
    "The author asks for a postcard from every user.",
    "Source outlines are available to registered users."};

// About one product in three gets one of these as its advert; one of the texts contains a tab
// character.
const std::vector<std::string> kAdverts = {
    "The registered version adds four more weights and a license for commercial use. Site licenses "
    "are available on request.",
    "Also from this vendor: a collection of twelve decorative initials and a font manager for Windows. "
    "Ask for the free catalogue.",
    "Version 2.0 fixes the spacing of the figures and adds the Euro-style currency symbols.\t"
    "Upgrades are free to registered users.",
    "Please read the enclosed LICENSE.TXT before distributing this font on a bulletin board or a CD-ROM.",
};

// Upper-cases ASCII letters, keeps only A to Z and 0 to 9, and stops at eight characters:
// "Harlequin Caps" gives "HARLEQUI", "Pixel & Quill" gives "PIXELQUI"; any other byte, blanks
// included, is dropped.
std::string upper8(const std::string& name) {
  std::string s;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) s += c;
    if (s.size() == 8) break;
  }
  return s;
}

// Fills every field but CATNAME, DISKNUM and FILESIZE, which stay at their defaults for the caller
// to set; today is a Julian day number and all dates are counted back from it.
Product make_product(Rng& rng, const std::string& name, int32_t today) {
  Product p;
  p.name = name;
  const Vendor& v = rng.pick(kVendors);
  p.vendor = v.name;
  static const char* codes = "YYYYYYNMUO ";
  // Eleven codes, six of them Y: about six products in eleven get "Y", the rest N, M, U, O or a
  // blank.
  p.goodaddres = std::string(1, codes[rng.below(11)]);
  p.address1 = v.address1;
  p.address2 = v.address2;
  p.address3 = v.address3;
  p.country = v.country;
  p.phones = v.phones;
  p.price = rng.pick(kPrices);
  p.type = kTypes[size_t(rng.below(int(kTypes.size())))].type;
  // Release dates over six years; about one entry in six changed in the last 180 days.
  p.reldate = today - 60 - rng.below(6 * 365);
  // Otherwise changed before the last 180 days, or at once for a product released within them.
  const int32_t last_old_change = std::max(p.reldate, today - 180);
  // Example with today = 10000: reldate 9500 gives last_old_change 9820, so an older change falls
  // on 9500 to 9820; reldate 9900 gives 9900, so adddate equals reldate unless the one-in-six draw
  // hits.
  p.adddate = rng.below(6) == 0 ? today - rng.below(180) : p.reldate + rng.below(int(last_old_change - p.reldate) + 1);
  // The recent draw (9821 to 10000 in that example) can land before a release within the last 180
  // days, such as 9850 for reldate 9900; it is then moved up to the release day.
  if (p.adddate < p.reldate) p.adddate = p.reldate;
  // Descriptions of varied length: one to four sentences, sometimes with a tab or a long word.
  std::string d = rng.pick(kOpenings) + " " + rng.pick(kMiddles) + ".";
  const int extra = rng.below(4);
  const int first = rng.below(int(kClosings.size()));
  // The closings are taken in a row from first, wrapping past the sixth: first = 5 and extra = 2
  // give closings 5 and 0, and with at most three of six no description repeats a closing.
  for (int i = 0; i < extra; ++i) d += " " + kClosings[size_t(first + i) % kClosings.size()];
  // One in ten names its files by the eight-character stem, such as "Files: HARLEQUI.TTF,
  // HARLEQUI.TXT.", which need not match the CATNAME that products gives later when that stem is
  // already taken.
  if (rng.below(10) == 0) d += " Files: " + upper8(name) + ".TTF, " + upper8(name) + ".TXT.";
  p.descriptio = d;
  if (rng.below(3) == 0) p.advert = rng.pick(kAdverts);
  return p;
}

}  // namespace

// The year is counted from March, so January and February come last and a leap day ends the
// counted year; 1 January 2000 gives 2451545.
int32_t julian_day(int y, int m, int d) {
  const int a = (14 - m) / 12;
  const int yy = y + 4800 - a;
  const int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

std::vector<ProductType> product_types() { return kTypes; }

std::vector<Product> products(int count, int32_t today, uint64_t seed) {
  Rng rng(seed);
  std::vector<Product> out;
  std::set<std::string> names, catnames;
  std::map<std::string, int> next_number;  // per library-name stem: the last number tried
  int serial = 0;
  while (int(out.size()) < count) {
    std::string name = rng.pick(kStems) + " " + rng.pick(kSuffix);
    // Up to 600 entries a duplicate is drawn again, which ends because 600 stays below the 1040
    // possible names; above that the name is kept with a running number, such as "Dover Bold 3".
    if (names.count(name)) {
      // Large synthetic catalogues need more names than the word lists give.
      if (count <= 600) continue;
      name += " " + std::to_string(++serial);
    }
    names.insert(name);
    Product p = make_product(rng, name, today);
    // A few entries lie outside the library: no archive at all, or listed without a diskette.
    const int r = rng.below(25);
    if (r == 0) {
      p.catname = "";
      p.disknum = 0;
    } else {
      // A name whose library name is taken gets a number in its last places. Each stem
      // remembers the numbers it has tried, since they stay taken: the next such name starts
      // after them instead of counting up from 1 again.
      const std::string stem = upper8(name);
      std::string base = stem;
      if (catnames.count(base)) {
        int& n = next_number[stem];
        do {
          const std::string num = std::to_string(++n);
          // Digits replace the stem's tail to keep eight characters: for "HARTWELL" n = 1 gives
          // "HARTWEL1" and n = 10 gives "HARTWE10"; a shorter stem just gets the digits appended.
          base = stem.substr(0, num.size() < 8 ? 8 - num.size() : 0) + num;
        } while (catnames.count(base));
      }
      catnames.insert(base);
      p.catname = base;
      // Diskettes 1 to 20 follow the entry's position: with count 320, entries 0 to 15 go on disk
      // 1 and entry 319 on disk 20, since 319 * 20 / 320 = 19.
      p.disknum = r == 1 ? 0 : 1 + int(out.size() * 20 / size_t(std::max(count, 1)));
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Its own seed keeps these four entries the same whatever products produced; their names start
// with words that are not among the catalogue's stems.
std::vector<Product> pending_products(int32_t today) {
  Rng rng(4242);
  std::vector<Product> out;
  const char* names[] = {"Quillstone Uncial", "Harlequin Caps", "Tidewater Sans", "Ashgrove Script"};
  int n = 0;
  for (const char* name : names) {
    Product p = make_product(rng, name, today);
    // CATNAME is the first seven stem characters and an N: "Quillstone Uncial" gives "QUILLSTN";
    // DISKNUM 21 lies just past the 1 to 20 that products assigns.
    p.catname = upper8(name).substr(0, 7) + "N";
    p.disknum = 21;
    // Added today, yesterday and the two days before, in list order.
    p.adddate = today - n;
    ++n;
    out.push_back(std::move(p));
  }
  return out;
}

std::string collection_readme() {
  const char* lines[] = {
      "TRUETYPE FONT COLLECTION",
      "========================",
      "",
      "This collection holds shareware and freeware TrueType fonts for Windows 3.1",
      "and later, with font utilities. Each product is kept as one ZIP archive in",
      "the TRUETYPE directory of the CD-ROM and on the numbered library diskettes.",
      "",
      "Starting the catalogue",
      "----------------------",
      "Start CATSHELL from this directory. Type CATSHELL /M for a monochrome screen.",
      "Choose a lookup from the main menu; each one opens the record screen, where",
      "N and P step through the entries, M shows more information, V shows the",
      "contents of the product's archive and C copies the archive to a directory.",
      "",
      "Shareware",
      "---------",
      "Shareware is tried before it is bought. If you keep using a shareware font,",
      "please register it with its author: the address is on the record screen.",
      "The distribution fee you paid for this collection does not register any",
      "product.",
      "",
      "Installing a font",
      "-----------------",
      "Unpack the archive into a work directory, then open the Fonts icon of the",
      "Windows Control Panel, choose Add, and select the .TTF file.",
  };
  std::string s;
  // Every line, the last included, ends in CR LF.
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

}  // namespace demo
