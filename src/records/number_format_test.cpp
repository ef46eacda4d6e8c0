#include "records/number_format.h"

#include <gtest/gtest.h>

#include <string>

namespace records {
namespace {

struct Case {
  double value;
  int width;
  int decimals;
  const char* expected;
};

const Case kCases[] = {
    // Width 8, 2 decimals.
    {123.45, 8, 2, "  123.45"},
    {0.05, 8, 2, "    0.05"},
    {-0.05, 8, 2, "   -0.05"},
    {-1.5, 8, 2, "   -1.50"},
    {1.236, 8, 2, "    1.23"},     // cut, not rounded
    {1234567.89, 8, 2, "********"},
    {-0.5, 8, 2, "   -0.50"},
    {0, 8, 2, "    0.00"},
    {-0.001, 8, 2, "    0.00"},    // below one unit of the last place
    {12345.67, 8, 2, "12345.67"},
    {-1234.5, 8, 2, "-1234.50"},
    {-12345.6, 8, 2, "********"},
    // No decimals.
    {42, 5, 0, "   42"},
    {-42, 5, 0, "  -42"},
    {0.4, 5, 0, "    0"},
    {99999, 5, 0, "99999"},
    {100000, 5, 0, "*****"},
    // The nudge of a tenth of the last place lifts binary fractions.
    {0.29, 6, 2, "  0.29"},
    {1.15, 6, 1, "   1.1"},
    // Small widths: "-0" needs more than two places before the point.
    {-0.05, 4, 2, "-.05"},
    {-0.05, 5, 2, "-0.05"},
    {7, 6, 2, "  7.00"},
    {12, 6, 2, " 12.00"},
    // Decimals not smaller than the width: the scaled digits right-aligned.
    {0.05, 2, 2, " 5"},
    {0.5, 2, 2, "**"},
    // Bad layouts and magnitudes that do not fit.
    {1, -3, 0, "***"},
    {1, 4, -1, "****"},
    {1e300, 10, 2, "**********"},
    // Sixteen digits and more: what a double holds, then zeros.
    {1e15, 19, 0, "   1000000000000000"},
    {999999999999999, 19, 0, "    999999999999999"},
    {42, 24, 15, "      42.000000000000000"},
    {-42, 24, 15, "     -42.000000000000000"},
    {0.1, 24, 15, "       0.100000000000000"},
    {3.141592653589793, 24, 15, "       3.141592653589793"},
    {1.0 / 3.0, 33, 16, "               0.3333333333333333"},
    // The double holds 0.12345678901234566: the last place is cut, not rounded up.
    {0.12345678901234566, 33, 16, "               0.1234567890123456"},
    {-0.12345678901234566, 33, 16, "              -0.1234567890123456"},
    {-1234567.891, 33, 16, "        -1234567.8910000000000000"},
    {123456789012345678901234.0, 24, 0, "123456789012345690000000"},
    {1234567890.5, 24, 15, "************************"},  // 26 characters
};

TEST(FormatNumber, Cases) {
  for (const Case& c : kCases) {
    EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals), c.expected)
        << "value " << c.value << " width " << c.width << " decimals " << c.decimals;
  }
}

TEST(FormatNumber, TheWidestFieldHoldsItsLargestNumbers) {
  EXPECT_EQ(FormatNumber(1e253, 254, 0), "1" + std::string(253, '0'));
  EXPECT_EQ(FormatNumber(1e254, 254, 0), std::string(254, '*'));
}

TEST(FormatNumber, ResultIsAlwaysTheWidth) {
  for (double value : {0.0, 1.0, -1.0, 0.005, -0.005, 123456.0, -99.99}) {
    for (int width = 0; width <= 12; ++width) {
      for (int decimals = 0; decimals <= width; ++decimals) {
        EXPECT_EQ(FormatNumber(value, width, decimals).size(), static_cast<std::size_t>(width))
            << value << " " << width << " " << decimals;
      }
    }
  }
}

}  // namespace
}  // namespace records
