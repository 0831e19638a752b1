/*
 * Exercises the small framework helpers: Mac Roman conversion, bounds-checked list edits, dates
 * counted from 1904, random numbers and the table of localized strings. Conversions and dates are
 * sent there and back, so an error in one direction shows against the other. The localized strings
 * are state shared by the whole process, so their test clears the table before and after use.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/date.h"
#include "framework/lists.h"
#include "framework/localized.h"
#include "framework/macroman.h"
#include "framework/random.h"

namespace {

TEST(MacRoman, TableConversionBothWays) {
  struct Case {
    std::string roman;
    std::string utf8;
  } cases[] = {
      {"plain", "plain"},
      {"\x8E", "\xC3\xA9"},              // é
      {"\x80\x81", "\xC3\x84\xC3\x85"},  // ÄÅ
      {"\xA5", "\xE2\x80\xA2"},          // bullet
      {"\xDB", "\xE2\x82\xAC"},          // euro sign
      {"\xF0", "\xEF\xA3\xBF"},          // the private-use apple character
      {"\xFF", "\xCB\x87"},              // caron
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::MacRomanToUTF8(c.roman), c.utf8);
    EXPECT_EQ(fw::UTF8ToMacRoman(c.utf8), c.roman);
    EXPECT_EQ(fw::ConvertEncoding(c.roman, fw::TextEncoding::MacRoman, fw::TextEncoding::UTF8),
              c.utf8);
  }
  // Characters without a Mac Roman byte, and broken UTF-8, become "?".
  EXPECT_EQ(fw::UTF8ToMacRoman("\xE4\xB8\xAD"
                               "a\xC3"),
            "?a?");
  // Every byte maps to a distinct character and back.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(fw::UTF8ToMacRoman(fw::MacRomanToUTF8(all)), all);
  // A lone 0x8E is not valid UTF-8 and has no ASCII form either, yet it comes back unchanged.
  // ConvertEncoding does not put "?" here, unlike UTF8ToMacRoman above.
  EXPECT_EQ(fw::ConvertEncoding("\x8E", fw::TextEncoding::UTF8, fw::TextEncoding::ASCII), "\x8E");
}

TEST(Lists, UboundAndBoundsCheckedEdits) {
  std::vector<std::string> list;
  EXPECT_EQ(fw::Ubound(list), -1);
  fw::Append(list, "b");
  fw::Insert(list, 0, "a");
  fw::Insert(list, 2, "c");  // at the count: appends
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(fw::Ubound(list), 2);
  fw::Remove(list, 1);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "c"}));
  // Two items are left, so 0 and 1 are the valid indexes. Index 2 equals the count, which Insert
  // would take as an append but Remove and At refuse; Insert refuses from 3 on.
  EXPECT_THROW(fw::Remove(list, 2), fw::OutOfBoundsException);
  EXPECT_THROW(fw::Remove(list, -1), fw::OutOfBoundsException);
  EXPECT_THROW(fw::Insert(list, 3, "x"), fw::OutOfBoundsException);
  EXPECT_THROW(fw::At(list, 2), fw::OutOfBoundsException);
  EXPECT_EQ(fw::At(list, 1), "c");
  // Redim takes the last index, not the count, so -1 empties the list.
  fw::Redim(list, -1);
  EXPECT_EQ(fw::Ubound(list), -1);
}

TEST(DateForms, EnglishFormsAnd1904Epoch) {
  const fw::Date d(2026, 12, 21, 14, 7, 5);
  EXPECT_EQ(d.LongDate(), "Monday, December 21, 2026");
  EXPECT_EQ(d.ShortDate(), "12/21/2026");
  EXPECT_EQ(d.LongTime(), "2:07:05 PM");
  EXPECT_EQ(d.ShortTime(), "2:07 PM");
  EXPECT_EQ(fw::Date(2000, 1, 1, 0, 0, 0).LongTime(), "12:00:00 AM");
  EXPECT_EQ(fw::Date(2000, 1, 1, 12, 30, 0).LongTime(), "12:30:00 PM");
  // Local midnight of 1 January 1904 is 0; one day later is 86400.
  EXPECT_DOUBLE_EQ(fw::Date(1904, 1, 2).TotalSeconds() - fw::Date(1904, 1, 1).TotalSeconds(),
                   86400);
  // From 1904 to 1970 are 66 years with 17 leap days: 66 * 365 + 17 = 24107 days, times 86400
  // seconds.
  EXPECT_DOUBLE_EQ(fw::Date(1970, 1, 1).TotalSeconds(), 2082844800.0);
  fw::Date back;
  back.SetTotalSeconds(d.TotalSeconds());
  EXPECT_EQ(back.LongDate(), d.LongDate());
  EXPECT_EQ(back.LongTime(), d.LongTime());
  // A loose check on the default date: it must fall after d less 3650 days, which is late December
  // 2016.
  EXPECT_GT(fw::Date().TotalSeconds(), d.TotalSeconds() - 86400 * 365.0 * 10);
}

TEST(RandomNumbers, RangesAndSeeds) {
  fw::Random a(7), b(7);
  // Equal seeds must give equal sequences, draw by draw.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.InRange(0, 9999), b.InRange(0, 9999));
  std::set<long long> seen;
  fw::Random r(1);
  for (int i = 0; i < 2000; ++i) {
    const auto n = r.InRange(3, 7);
    ASSERT_GE(n, 3);
    ASSERT_LE(n, 7);
    seen.insert(n);
    const double x = r.Number();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
  }
  // With 2000 draws over five values, the chance of missing one is negligible.
  EXPECT_EQ(seen.size(), 5u);  // both bounds reachable
  EXPECT_EQ(r.InRange(5, 5), 5);
  // Swapped bounds are accepted and cover the same range.
  const auto n = r.InRange(9, 2);
  EXPECT_TRUE(n >= 2 && n <= 9);
  const double x = fw::Rnd();
  EXPECT_TRUE(x >= 0 && x < 1);
}

TEST(Localized, FallsBackToEnglish) {
  fw::ClearLocalizedStrings();
  EXPECT_EQ(fw::SystemGetLocalizedString("m.kCaption_OK", "OK"), "OK");
  fw::SetLocalizedString("m.kCaption_OK", "D'accord");
  EXPECT_EQ(fw::SystemGetLocalizedString("m.kCaption_OK", "OK"), "D'accord");
  EXPECT_EQ(fw::SystemGetLocalizedString("m.kcaption_ok", "OK"), "OK");  // keys are exact
  fw::ClearLocalizedStrings();
  EXPECT_EQ(fw::SystemGetLocalizedString("m.kCaption_OK", "OK"), "OK");
}

}  // namespace
