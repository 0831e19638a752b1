/*
 * Checks number masks, byte counts with units, the replacement of unprintable bytes, and
 * underlining. The fixture clears translations and sets the separators before each test, so
 * nothing left by earlier code can change the expected texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/SharedGlobals.h"
#include "foundation/TextFormatting.h"
#include "framework/localized.h"

namespace {

namespace g = gBrambletideGlobals1;

class TextFormatting : public ::testing::Test {
 protected:
  void SetUp() override {
    fw::ClearLocalizedStrings();
    g::Global_SetSeparators();
  }
};

TEST_F(TextFormatting, NumbersByMask) {
  const double tb = 1024.0 * 1024 * 1024 * 1024;
  // Zeros in a mask set a minimum width: 42 in seven places gives 0000042, and the seven digits of
  // 1048576 in 32 places leave 25 zeros in front. The value is rounded, so 1.6 becomes 2.
  struct Case {
    double x;
    const char* mask;
    std::string expected;
  } cases[] = {
      {5.0 * 1024 * 1024 * 1024, "#", "5368709120"},
      {1.6, "#", "2"},
      {0, "#", "0"},  // option lines send offset 0
      {1234567, ",#", "1,234,567"},
      {5 * tb, "#", "5497558138880"},
      {42, "0000000", "0000042"},
      {1048576, "00000000000000000000000000000000", std::string(25, '0') + "1048576"},
  };
  for (const auto& c : cases) EXPECT_EQ(g::Str_Num(c.x, c.mask), c.expected) << c.x;
  EXPECT_EQ(g::Str_Num(0), "0");
  // Larger than a 32-bit integer holds, and it must not turn into exponent form.
  EXPECT_EQ(g::Str_Num(12345678901.0), "12345678901");
}

TEST_F(TextFormatting, ByteCountBands) {
  const double kb = 1024, mb = kb * 1024, gb = mb * 1024;
  // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in KB
  // and rounds up to 1,024.0. GB is the largest unit and has two decimals. Negative counts are
  // judged by their size, so -1536 becomes -1.5 KB.
  struct Case {
    double bytes;
    const char* expected;
  } cases[] = {
      {0, "0 Bytes"},         {1023, "1,023 Bytes"},   {1024, "1.0 KB"},
      {1536, "1.5 KB"},       {1048575, "1,024.0 KB"}, {mb, "1.0 MB"},
      {gb - 1, "1,024.0 MB"}, {gb, "1.00 GB"},         {5 * gb * 1024, "5,120.00 GB"},
      {-1536, "-1.5 KB"},     {-500, "-500 Bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(g::Str_FormatByteCount(c.bytes), c.expected) << c.bytes;
}

TEST_F(TextFormatting, ByteCountUnitsAreLookedUpEachCall) {
  // Only the KB caption is translated. Both calls below use it, so a caption remembered from the
  // first call would fail the second check.
  fw::SetLocalizedString("gBrambletideLanguageStrings.kCaption_KB", "Ko");
  EXPECT_EQ(g::Str_FormatByteCount(2048), "2.0 Ko");
  fw::ClearLocalizedStrings();
  EXPECT_EQ(g::Str_FormatByteCount(2048), "2.0 KB");
}

TEST_F(TextFormatting, AsciifyKeepsLength) {
  // One byte gives one dot, so the tab and the two bytes of the accented letter make three. 0x7F
  // is kept, while 0x1F and 0x80 are replaced.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"ab\t\xC3\xA9", "ab..."}, {"\x7F", "\x7F"}, {std::string("\0 ~", 3), ". ~"},
      {"\x80\xFF\x1F", "..."},   {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(g::Str_Asciify(c.in), c.out);
    EXPECT_EQ(g::Str_Asciify(c.in).size(), c.in.size());
  }
}

TEST_F(TextFormatting, UnderlineCountsBytes) {
  EXPECT_EQ(g::Str_Underline("Name"), "Name\r----\r");
  EXPECT_EQ(g::Str_Underline(""), "\r\r");
  // Each accented letter takes two bytes, so 2 + 1 + 2 gives five dashes under three visible
  // characters.
  EXPECT_EQ(g::Str_Underline("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9\r-----\r");
}

}  // namespace
