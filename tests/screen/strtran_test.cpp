// Replacing texts within texts.
#include <gtest/gtest.h>

#include "runtime/screen/strtran.h"

namespace {

struct Case {
  const char* text;
  const char* search;
  const char* replacement;
  const char* expected;
};

TEST(Strtran, ReplacesEveryOccurrenceFromTheLeft) {
  const Case cases[] = {
      {"C:\\\\deleteme.!!!", "\\\\", "\\", "C:\\deleteme.!!!"},  // the directory test's doubled backslash
      {"A:\\\\\\X", "\\\\", "\\", "A:\\\\X"},                     // three backslashes: one pair, one left
      {"aaa", "aa", "b", "ba"},                                    // occurrences do not overlap
      {"ab", "a", "aa", "aab"},                                    // the replacement is not searched again
      {"a-b-c", "-", "", "abc"},                                   // empty replacement deletes
      {"abc", "x", "y", "abc"},                                    // nothing found
      {"abc", "", "y", "abc"},                                     // empty search finds nothing
      {"", "a", "b", ""},
      {"end\\", "\\", "/", "end/"},                                // at the very end
  };
  for (const Case& c : cases) EXPECT_EQ(rt::STRTRAN(c.text, c.search, c.replacement), c.expected) << c.text;
}

}  // namespace
