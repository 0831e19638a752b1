#include "framework/textformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FormatMask, ResultsOfTheMasksInUse) {
  const std::string zeros32(32, '0');
  struct Case {
    double value;
    std::string mask;
    std::string expected;
  } cases[] = {
      // "#": rounded whole number, no grouping; 0 gives "0".
      {0, "#", "0"},
      {1.6, "#", "2"},
      {1.4, "#", "1"},
      {2.5, "#", "3"},
      {1234567, "#", "1234567"},
      {5.0 * 1024 * 1024 * 1024, "#", "5368709120"},
      {9007199254740992.0, "#", "9007199254740992"},
      {-42, "#", "-42"},
      {-0.2, "#", "0"},
      {1e20, "#", "100000000000000000000"},
      // ",#": grouped by thousands.
      {0, ",#", "0"},
      {999, ",#", "999"},
      {1000, ",#", "1,000"},
      {1023, ",#", "1,023"},
      {1234567, ",#", "1,234,567"},
      {-1234567, ",#", "-1,234,567"},
      {123456789012.0, ",#", "123,456,789,012"},
      // ",#.0" and ",#.00": grouped whole part and fixed decimals.
      {1.5, ",#.0", "1.5"},
      {1.0, ",#.0", "1.0"},
      {1023.999, ",#.0", "1,024.0"},
      {1.25, ",#.0", "1.3"},
      {0.04, ",#.0", "0.0"},
      {2, ",#.00", "2.00"},
      {5120, ",#.00", "5,120.00"},
      {1.005, ",#.00", "1.00"},  // 1.005 is just below in binary
      {1234.567, ",#.00", "1,234.57"},
      // "0000000": zero-filled to seven digits, more when needed.
      {0, "0000000", "0000000"},
      {42, "0000000", "0000042"},
      {123456789, "0000000", "123456789"},
      // 32 zeros.
      {0, zeros32, zeros32},
      {1048576, zeros32, std::string(25, '0') + "1048576"},
      {9007199254740992.0, zeros32, std::string(16, '0') + "9007199254740992"},
      // Literal text around the places, and optional decimals.
      {3.5, "#.##", "3.5"},
      {3, "#.##", "3"},
      {12, "$#", "$12"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fw::Format(c.value, c.mask), c.expected) << c.value << " with " << c.mask;
}

TEST(FormatMask, NonFiniteValuesGiveZero) {
  EXPECT_EQ(fw::Format(std::nan(""), "#"), "0");
  EXPECT_EQ(fw::Format(std::numeric_limits<double>::infinity(), ",#.00"), "0");
}

}  // namespace
