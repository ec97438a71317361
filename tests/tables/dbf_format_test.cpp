// The stored forms of fields and the reading of table headers, including the damaged and
// unusual headers met in files from other writers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/tables/dbf_format.h"
#include "tests/tables/tables_fixture.h"

namespace tables_test {
namespace {

using rt::dbf::Field;

// A record holding `stored` as the only field, at offset 1.
std::vector<uint8_t> record_with(const std::string& stored) {
  // Byte 0 stays blank, like the flag byte that each record starts with, so the stored bytes begin
  // at offset 1 where field() places them. A 5-byte string gives a 6-byte record.
  std::vector<uint8_t> r(1 + stored.size(), ' ');
  std::copy(stored.begin(), stored.end(), r.begin() + 1);
  return r;
}

// The offset is always 1, so decode and encode work on the bytes that record_with() placed after
// its leading blank. The name and decimals count only where a case sets or checks them.
Field field(char type, uint32_t width, uint8_t decimals = 0) {
  Field f;
  f.name = "F";
  f.type = type;
  f.width = width;
  f.decimals = decimals;
  f.offset = 1;
  return f;
}

// Each case decodes as a number whose width 8 and 2 decimals come from the field, not from the
// text. A leading sign, a missing integer part (+.5 gives 0.5) and blanks around the digits are
// accepted. Stars, blanks between digits, a second point, a lone sign or point, letters and NUL
// bytes all give 0.
TEST(DbfFields, NumbersReadBlankWhenTheyAreNotNumbers) {
  const struct {
    std::string stored;
    double expected;
  } cases[] = {
      {"   12.50", 12.5},  {"   -3.25", -3.25}, {"     +.5", 0.5},        {"  1234  ", 1234},
      {"     ***", 0},     {"        ", 0},     {std::string(8, '\0'), 0}, {"   12a  ", 0},
      {"  1.2.3 ", 0},     {"    -   ", 0},     {"  1 2   ", 0},          {"    .   ", 0},
  };
  for (const auto& c : cases) {
    const auto rec = record_with(c.stored);
    rt::Value v;
    rt::dbf::decode(field('N', 8, 2), rec.data(), rec.size(), v);
    EXPECT_TRUE(v.is_num()) << c.stored;
    EXPECT_DOUBLE_EQ(v.num, c.expected) << "[" << c.stored << "]";
    EXPECT_EQ(v.width, 8);
    EXPECT_EQ(v.decimals, 2);
  }
}

// Valid YYYYMMDD texts give a day number that must convert back through calendar(). All zeros,
// blanks, NULs, separators, 30 February, month 13, a short text and 29 February 1900 give day 0,
// the blank date. 1900 is no leap year although 2000 is.
TEST(DbfFields, DatesReadBlankWhenEmptyOrImpossible) {
  const struct {
    std::string stored;
    int y, m, d;  // 0: blank expected
  } cases[] = {
      {"20240131", 2024, 1, 31}, {"20000229", 2000, 2, 29}, {"19991231", 1999, 12, 31},
      {"00000000", 0, 0, 0},     {"        ", 0, 0, 0},     {std::string(8, '\0'), 0, 0, 0},
      {"24/01/20", 0, 0, 0},     {"19990230", 0, 0, 0},     {"19000229", 0, 0, 0},
      {"20241301", 0, 0, 0},     {"2024013 ", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto rec = record_with(c.stored);
    rt::Value v;
    rt::dbf::decode(field('D', 8), rec.data(), rec.size(), v);
    ASSERT_TRUE(v.is_date());
    if (c.y == 0) {
      EXPECT_EQ(v.date, 0) << c.stored;
    } else {
      int y, m, d;
      rt::calendar(v.date, y, m, d);
      // Comparing one YYYYMMDD integer shows the whole date in a failure message. For example
      // 2024, 1, 31 gives 20240131.
      EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.stored;
    }
  }
}

// The block number is read whether it is right-aligned, zero-filled or left-aligned. Blank or
// NUL-filled pointers, non-digits, split digits and an explicit 0 all give 0.
TEST(DbfFields, MemoPointersThatAreNotNumbersMeanNoText) {
  const struct {
    std::string stored;
    uint32_t block;
  } cases[] = {
      {"         5", 5}, {"0000000012", 12}, {"12        ", 12}, {"          ", 0},
      {std::string(10, '\0'), 0}, {"   12x    ", 0}, {"         0", 0}, {" 1 2      ", 0},
  };
  for (const auto& c : cases) {
    const auto rec = record_with(c.stored);
    EXPECT_EQ(rt::dbf::memo_block(field('M', 10), rec.data(), rec.size()), c.block) << "[" << c.stored << "]";
  }
}

// Only T, t, Y and y read as true. F, a blank and any other byte read as false.
TEST(DbfFields, LogicalsAndCharactersKeepTheirBytes) {
  for (const auto& [stored, expected] : std::vector<std::pair<std::string, bool>>{
           {"T", true}, {"t", true}, {"Y", true}, {"y", true}, {"F", false}, {" ", false}, {"?", false}}) {
    const auto rec = record_with(stored);
    rt::Value v;
    rt::dbf::decode(field('L', 1), rec.data(), rec.size(), v);
    EXPECT_EQ(v.logic, expected) << stored;
  }
  // NUL bytes inside a text are kept; the whole width comes back.
  const std::string text("ab\0cd", 5);
  // The 5 text bytes plus 3 blanks fill the 8-byte field, so the record is 9 bytes long.
  const auto rec = record_with(text + "   ");
  rt::Value v;
  rt::dbf::decode(field('C', 8), rec.data(), rec.size(), v);
  EXPECT_EQ(v.str, text + "   ");
  // A field reaching past the record is clipped and padded with blanks.
  rt::dbf::decode(field('C', 12), rec.data(), rec.size(), v);
  EXPECT_EQ(v.str, text + std::string(7, ' '));
}

// Numbers are right-aligned with exactly the field's decimals. 2.675 gives 2.68 although its
// double lies just below 2.675, -2.675 gives -2.68, and -0.001 gives a zero with no minus sign.
// 1234 does not fit width 3. A text into a number field, or a number into a logical field, is a
// type mismatch. Texts are padded or cut to the width, and day 0 stores blanks.
TEST(DbfFields, StoringValues) {
  const struct {
    Field f;
    rt::Value value;
    rt::dbf::StoreStatus status;
    std::string stored;  // expected field bytes when stored
  } cases[] = {
      {field('N', 8, 2), rt::Value::number(12.5), rt::dbf::StoreStatus::kOk, "   12.50"},
      {field('N', 5, 2), rt::Value::number(-0.001), rt::dbf::StoreStatus::kOk, " 0.00"},
      {field('N', 3), rt::Value::number(7), rt::dbf::StoreStatus::kOk, "  7"},
      {field('N', 6, 2), rt::Value::number(3.125), rt::dbf::StoreStatus::kOk, "  3.13"},
      {field('N', 6, 2), rt::Value::number(2.675), rt::dbf::StoreStatus::kOk, "  2.68"},
      {field('N', 6, 2), rt::Value::number(-2.675), rt::dbf::StoreStatus::kOk, " -2.68"},
      {field('N', 3), rt::Value::number(-12), rt::dbf::StoreStatus::kOk, "-12"},
      {field('N', 3), rt::Value::number(1234), rt::dbf::StoreStatus::kOverflow, "old"},
      {field('N', 3), rt::Value::chr("1"), rt::dbf::StoreStatus::kTypeMismatch, "old"},
      {field('C', 5), rt::Value::chr("abc"), rt::dbf::StoreStatus::kOk, "abc  "},
      {field('C', 3), rt::Value::chr("abcdef"), rt::dbf::StoreStatus::kOk, "abc"},
      {field('D', 8), rt::Value::day(rt::julian(2024, 1, 31)), rt::dbf::StoreStatus::kOk, "20240131"},
      {field('D', 8), rt::Value::day(0), rt::dbf::StoreStatus::kOk, "        "},
      {field('L', 1), rt::Value::boolean(true), rt::dbf::StoreStatus::kOk, "T"},
      {field('L', 1), rt::Value::number(1), rt::dbf::StoreStatus::kTypeMismatch, "o"},
  };
  for (const auto& c : cases) {
    // The field is prefilled with "old", cut to the width and padded with blanks: width 1 gives
    // "o", width 8 gives "old" and 5 blanks. For refused cases the stored column only shows these
    // bytes; the check compares against `before`.
    auto rec = record_with(std::string("old", 3).substr(0, c.f.width) + std::string(c.f.width > 3 ? c.f.width - 3 : 0, ' '));
    const std::string before(rec.begin() + 1, rec.end());
    EXPECT_EQ(rt::dbf::encode(c.f, c.value, rec.data(), rec.size()), c.status) << c.stored;
    const std::string after(rec.begin() + 1, rec.end());
    if (c.status == rt::dbf::StoreStatus::kOk)
      EXPECT_EQ(after, c.stored);
    else
      EXPECT_EQ(after, before) << "a refused value leaves the field as it was";
  }
}

// Builds table header bytes the way various writers do.
struct RawField {
  std::string name11;  // the 11 name bytes as stored (padded with NULs when shorter)
  char type;
  uint8_t width, decimals;
};
// Writes a 32-byte prefix, then one 32-byte descriptor per field, an optional 0Dh 00h pair, and
// NUL padding up to header_length. The prefix is a version byte, three fixed bytes, the count, the
// header length, the record length and 20 zero bytes. Both lengths are written as given, never
// computed, so a case can make them disagree with the descriptors.
std::string raw_header(uint8_t version, uint32_t count, size_t header_length, size_t record_length,
                       const std::vector<RawField>& fields, bool terminator) {
  std::string h;
  h += char(version);
  h += std::string("\x7c\x01\x02", 3);
  h += le32(count) + le16(unsigned(header_length)) + le16(unsigned(record_length)) + std::string(20, '\0');
  for (const RawField& f : fields) {
    std::string d = padded(f.name11, 11, '\0');
    d += f.type;
    d += std::string(4, '\0');
    d += char(f.width);
    d += char(f.decimals);
    d += std::string(14, '\0');
    h += d;
  }
  if (terminator) h += std::string("\x0d\x00", 2);
  // Padding only ever grows the header. With no terminator, two fields give 32 * 3 bytes, exactly
  // the given length, so nothing is added.
  if (h.size() < header_length) h.append(header_length - h.size(), '\0');
  return h;
}

// Each case must give the stored field widths, offsets starting at 1 and running on by each width,
// the first name, and the stored record length. The header length must equal the bytes built,
// including any 263 padding bytes.
TEST(DbfHeader, ReadsHeadersFromOtherWriters) {
  const std::vector<RawField> two = {{"NAME", 'C', 10, 0}, {"PRICE", 'N', 6, 2}};
  const struct {
    const char* what;
    std::string bytes;
    size_t fields;
    std::vector<uint32_t> widths;
    uint16_t record_length;
  } cases[] = {
      {"plain", raw_header(0x03, 1, 32 * 3 + 2, 17, two, true), 2, {10, 6}, 17},
      {"no 0Dh terminator", raw_header(0x03, 1, 32 * 3, 17, two, false), 2, {10, 6}, 17},
      {"263 extra header bytes", raw_header(0x03, 1, 32 * 3 + 2 + 263, 17, two, true), 2, {10, 6}, 17},
      {"record length not the sum of widths", raw_header(0x03, 1, 32 * 3 + 2, 25, two, true), 2, {10, 6}, 25},
      {"garbage after the NUL of a name",
       raw_header(0x03, 1, 32 * 3 + 2, 17, {{std::string("NAME\0XY", 7), 'C', 10, 0}, {"PRICE", 'N', 6, 2}}, true),
       2, {10, 6}, 17},
      {"lower-case name and type", raw_header(0x03, 1, 32 * 2 + 2, 11, {{"name", 'c', 10, 0}}, true), 1, {10}, 11},
      {"character field wider than 255", raw_header(0x03, 1, 32 * 2 + 2, 301, {{"WIDE", 'C', 44, 1}}, true), 1, {300}, 301},
      {"high width byte that does not add up", raw_header(0x03, 1, 32 * 2 + 2, 45, {{"WIDE", 'C', 44, 1}}, true), 1, {44}, 45},
      {"FoxPro version byte", raw_header(0xF5, 1, 32 * 3 + 2, 17, two, true), 2, {10, 6}, 17},
      {"dBASE IV with memo", raw_header(0x8B, 1, 32 * 3 + 2, 17, two, true), 2, {10, 6}, 17},
      {"code page byte at offset 29",
       [&] {
         std::string h = raw_header(0x03, 1, 32 * 3 + 2, 17, two, true);
         // Offset 29 lies inside the 20 zero bytes (offsets 12 to 31), so parsing must not depend
         // on that byte being zero.
         h[29] = char(0x57);
         return h;
       }(),
       2, {10, 6}, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One record of blanks makes the file hold the single record that each header counts. The file
    // size is passed for both size arguments.
    const std::string file = c.bytes + std::string(c.record_length, ' ');
    rt::dbf::Layout l;
    ASSERT_TRUE(rt::dbf::parse_header(reinterpret_cast<const uint8_t*>(file.data()), file.size(), file.size(), l));
    ASSERT_EQ(l.fields.size(), c.fields);
    uint32_t offset = 1;
    for (size_t i = 0; i < c.fields; ++i) {
      // In the wide cases the width byte is 44 and the decimals byte is 1, giving 1 * 256 + 44 =
      // 300. With record length 301 = 1 + 300 the width reads as 300; with 45 = 1 + 44 the same
      // bytes read as 44.
      EXPECT_EQ(l.fields[i].width, c.widths[i]);
      EXPECT_EQ(l.fields[i].offset, offset);
      offset += l.fields[i].width;
    }
    // The single-field cases are the lower-case "name" (width 10, which must read back upper-case)
    // and the WIDE ones, so the first width tells which name to expect.
    EXPECT_EQ(l.fields[0].name, c.fields == 2 ? "NAME" : (c.widths[0] == 10 ? "NAME" : "WIDE"));
    EXPECT_EQ(l.record_length, c.record_length);
    EXPECT_EQ(l.header_length, c.bytes.size());
  }
}

// The cases are 20 bytes (shorter than the 32-byte prefix), a header length of 34 that leaves room
// for no descriptor, a 66-byte header cut to 40 bytes, and a header length that ends inside a
// descriptor. Each must be refused.
TEST(DbfHeader, RefusesWhatHoldsNoTable) {
  const std::vector<RawField> one = {{"NAME", 'C', 10, 0}};
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"shorter than a header", std::string(20, '\x03')},
      {"no field", raw_header(0x03, 0, 34, 1, {}, true)},
      {"header length beyond the file", raw_header(0x03, 0, 32 * 2 + 2, 11, one, true).substr(0, 40)},
      {"header length inside the descriptors",
       [] {
         // Three descriptors and their 0Dh, but a header length that ends in the second one.
         std::string h = raw_header(0x03, 2, 32 * 4 + 2, 31, {{"NAME", 'C', 10, 0}, {"VENDOR", 'C', 10, 0},
                                                               {"TYPE", 'C', 10, 0}}, true);
         // Bytes 8 and 9 hold the header length, low byte first. 70 ends inside the second
         // descriptor, which spans offsets 64 to 95.
         h[8] = char(70);
         h[9] = 0;
         // Two records of 31 = 1 + 30 bytes match the count of 2, so the header length is the only
         // value that disagrees.
         return h + std::string(2 * 31, ' ');
       }()},
  };
  for (const auto& c : cases) {
    rt::dbf::Layout l;
    EXPECT_FALSE(rt::dbf::parse_header(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                       c.bytes.size(), l))
        << c.what;
  }
}

// The refused cases are a name starting with a digit, an 11-character name, a hyphen, names that
// differ only in case (A and a), an unknown type, a zero character width, numeric width 20, 4
// decimals in width 5 and a 65535-wide character field. Each gets its own status.
TEST(DbfHeader, NewLayoutsAreChecked) {
  using S = rt::dbf::LayoutStatus;
  using F = rt::dbf::FieldSpec;
  const struct {
    std::vector<F> specs;
    S status;
  } cases[] = {
      {{{"name", 'C', 40, 0}, {"disknum", 'N', 3, 0}, {"reldate", 'D', 0, 0}, {"descriptio", 'M', 0, 0}}, S::kOk},
      {{}, S::kNoFields},
      {{{"1ABC", 'C', 5, 0}}, S::kBadName},
      {{{"ELEVENCHARS", 'C', 5, 0}}, S::kBadName},
      {{{"A-B", 'C', 5, 0}}, S::kBadName},
      {{{"A", 'C', 5, 0}, {"a", 'N', 5, 0}}, S::kDuplicateName},
      {{{"A", 'X', 5, 0}}, S::kBadType},
      {{{"A", 'C', 0, 0}}, S::kBadWidth},
      {{{"A", 'N', 20, 0}}, S::kBadWidth},
      {{{"A", 'N', 5, 4}}, S::kBadWidth},
      {{{"A", 'C', 65535, 0}}, S::kTooWide},
  };
  for (const auto& c : cases) {
    rt::dbf::Layout l;
    EXPECT_EQ(rt::dbf::make_layout(c.specs, l), c.status) << (c.specs.empty() ? "" : c.specs[0].name);
  }
  // The zero widths of D and M become 8 and 10, so the record is 1 + 40 + 3 + 8 + 10 = 62 bytes.
  // The header is 4 descriptors of 32 bytes plus 34 (the 32-byte prefix and 2 terminator bytes) =
  // 162. The memo field selects kVersionWithMemo, and names are stored upper-case.
  rt::dbf::Layout l;
  ASSERT_EQ(rt::dbf::make_layout(cases[0].specs, l), S::kOk);
  EXPECT_EQ(l.version, rt::dbf::kVersionWithMemo);
  EXPECT_EQ(l.header_length, 32 * 4 + 34);
  EXPECT_EQ(l.record_length, 1 + 40 + 3 + 8 + 10);
  EXPECT_EQ(l.fields[2].width, 8u);
  EXPECT_EQ(l.fields[3].name, "DESCRIPTIO");
}

}  // namespace
}  // namespace tables_test
