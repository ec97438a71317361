// Display forms of values and the day-number calendar.
#include <gtest/gtest.h>

#include "runtime/expr/value.h"

namespace rt {
namespace {

// With no width the whole part takes ten columns, so 7 gives nine spaces and 7. Halves round away
// from zero (2.5 to 3, -2.5 to -3), -0.001 shows no sign, and a number too wide for its width
// fills it with asterisks.
TEST(Display, FormsOfEachKind) {
  struct Case {
    Value v;
    std::string want;
  };
  const Case cases[] = {
      {Value::chr("abc  "), "abc  "},
      {Value::number(7), "         7"},
      {Value::number(-12), "       -12"},
      {Value::number(7, 3), "  7"},
      {Value::number(1.5, 0, 2), "         1.50"},  // ten for the whole part
      {Value::number(1.005, 6, 2), "  1.01"},
      {Value::number(2.5, 2, 0), " 3"},
      {Value::number(-2.5, 3, 0), " -3"},
      {Value::number(-0.001, 5, 2), " 0.00"},
      {Value::number(12345, 3), "***"},
      {Value::number(1e12), "**********"},
      {Value::day(julian(1996, 3, 7)), "03/07/96"},
      {Value::day(julian(2001, 12, 31)), "12/31/01"},
      {Value::day(0), "  /  /  "},
      {Value::boolean(true), ".T."},
      {Value::boolean(false), ".F."},
  };
  for (const Case& c : cases) EXPECT_EQ(display(c.v), c.want) << c.want;
}

TEST(Calendar, RoundTripsAndRejectsImpossibleDates) {
  const int dates[][3] = {{1, 1, 1}, {1900, 2, 28}, {1996, 2, 29}, {1999, 12, 31}, {2000, 2, 29}, {9999, 12, 31}};
  // Starting at 0 means every valid date must map above 0, which leaves 0 for the rejected dates
  // below and the empty day.
  int32_t previous = 0;
  for (const auto& d : dates) {
    int32_t j = julian(d[0], d[1], d[2]);
    EXPECT_GT(j, previous);
    previous = j;
    int y, m, day;
    calendar(j, y, m, day);
    EXPECT_EQ(y, d[0]);
    EXPECT_EQ(m, d[1]);
    EXPECT_EQ(day, d[2]);
  }
  EXPECT_EQ(julian(2000, 1, 1) - julian(1999, 12, 31), 1);
  EXPECT_EQ(julian(2000, 3, 1) - julian(2000, 2, 28), 2);  // 2000 is a leap year
  EXPECT_EQ(julian(1900, 3, 1) - julian(1900, 2, 28), 1);  // 1900 is not
  // Each impossible date, including February 29 of 1900 and year 0, gives day 0, the value that
  // displays as a blank date.
  const int bad[][3] = {{1900, 2, 29}, {1999, 13, 1}, {1999, 0, 10}, {1999, 4, 31}, {1999, 1, 0}, {0, 1, 1}};
  for (const auto& d : bad) EXPECT_EQ(julian(d[0], d[1], d[2]), 0) << d[0] << "-" << d[1] << "-" << d[2];
}

}  // namespace
}  // namespace rt
