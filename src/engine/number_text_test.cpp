/*
 * Checks both conversion directions against tables of exact expected results, then feeds
 * number-to-text output back through TextToNumber. The plain form is tested separately, mostly at
 * the extremes of double, where its text is longest.
 */
#include "engine/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace engine {
namespace {

struct ToTextCase {
  double value;
  const char* text;
};

// Rounding to 16 significant digits turns 0.1 + 0.2, stored as 0.30000000000000004, into " .3".
TEST(NumberToText, WritesSignPositionAndShortestDigits) {
  const ToTextCase cases[] = {
      {5, " 5"},
      {-2.5, "-2.5"},
      {0.25, " .25"},
      {0, " 0"},
      {-0.0, " 0"},
      {-0.5, "-.5"},
      {100, " 100"},
      {1234567.125, " 1234567.125"},
      {0.1 + 0.2, " .3"},
      {1.0 / 3, " .3333333333333333"},
      {123456789012345678.0, " 1.234567890123457E+17"},
      {1e16, " 1E+16"},
      {9999999999999998.0, " 9999999999999998"},
      {1e-10, " .0000000001"},
      {-1.5e-11, "-1.5E-11"},
      {1e300, " 1E+300"},
      {HUGE_VAL, " INF"},
      {-HUGE_VAL, "-INF"},
  };
  for (const auto& c : cases) {
    std::string text;
    NumberToText(c.value, text);
    EXPECT_EQ(text, c.text) << "value " << c.value;
  }
}

TEST(NumberToText, PlainFormNeverUsesExponent) {
  char text[kNumberTextMax];
  // The returned length bounds the copy, so the test does not rely on a terminating zero in the
  // buffer.
  std::string plain(text, NumberToPlainText(1.5e20, text));
  EXPECT_EQ(plain, " 150000000000000000000");
  plain.assign(text, NumberToPlainText(-2.5e-12, text));
  EXPECT_EQ(plain, "-.0000000000025");
  plain.assign(text, NumberToPlainText(-1.7976931348623157e308, text));
  // The largest double has 309 digits before the point; the sign makes 310.
  EXPECT_EQ(plain.size(), 310u);
  plain.assign(text, NumberToPlainText(4.9e-324, text));
  EXPECT_LT(plain.size(), kNumberTextMax);
}

struct ToNumberCase {
  const char* text;
  double value;
};

// 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to the even one,
// 9007199254740992.
TEST(TextToNumber, ReadsWhatItCanAndSkipsBlanks) {
  const ToNumberCase cases[] = {
      {"", 0},
      {"     ", 0},
      {"  12.50", 12.5},
      {"-3", -3},
      {"+7", 7},
      {"1 2 3", 123},
      {"\t-\n4.5", -4.5},
      {".5", 0.5},
      {"5.", 5},
      {"1.2.3", 1.2},
      {"12AB", 12},
      {"ABC", 0},
      {"--5", 0},
      {"1E3", 1000},
      {"1e3", 1000},
      {"2D2", 200},
      {"2.5E-1", 0.25},
      {"5E", 5},
      {"E5", 0},
      {"0000000042", 42},
      {"0.1", 0.1},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"1E999", HUGE_VAL},
      {"1E-999", 0},
      {"9007199254740993", 9007199254740992.0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << "text \"" << c.text << "\"";
}

TEST(TextToNumber, ReadsBackEveryNumberToText) {
  const double values[] = {0.1, -2.75, 1e-9, 123456.789, 3.0e25, -7.25e-15, 1.0 / 7};
  for (double value : values) {
    std::string text;
    NumberToText(value, text);
    // Sixteen digits cannot identify every double (1.0 / 7 needs 17), so the comparison allows a
    // few units in the last place.
    EXPECT_DOUBLE_EQ(TextToNumber(text), value) << text;
  }
}

}  // namespace
}  // namespace engine
