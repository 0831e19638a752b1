/*
 * Pins down the exact bytes and text in which settings and numbers are stored, so that a change of
 * layout fails here. Records are a length and a key followed by a length and a value, and the
 * tests feed what Prefs_MakeLine writes, some of it damaged on purpose, to Prefs_ReadLines. The
 * lengths have the same four-byte, high-byte-first form that Str_MakeLong and Str_ReturnLong
 * convert.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/ValueEncoding.h"

namespace {

namespace g = gBrambletideGlobals1;

// Takes ints so that zeros and values above 0x7F can be listed; a plain literal converted to a
// string would stop at its first zero byte.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += static_cast<char>(x);
  return s;
}

TEST(ValueEncoding, RecordLayout) {
  // 0x12 is 18, the number of characters in the key.
  EXPECT_EQ(g::Prefs_MakeLine("gPrefs_LastVersion", "6.1.5"),
            Bytes({0, 0, 0, 0x12}) + "gPrefs_LastVersion" + Bytes({0, 0, 0, 5}) + "6.1.5");
  EXPECT_EQ(g::Prefs_MakeLine("", ""), std::string(8, '\0'));
  // 200 is 0xC8, a length byte with its top bit set; 300 is 0x12C, which spills into the second
  // byte (256 + 44).
  const std::string v200(200, 'v'), v300(300, 'w');
  EXPECT_EQ(g::Prefs_MakeLine("k", v200),
            Bytes({0, 0, 0, 1}) + "k" + Bytes({0, 0, 0, 0xC8}) + v200);
  EXPECT_EQ(g::Prefs_MakeLine("k", v300).size(), 4u + 1 + 4 + 300);
  EXPECT_EQ(g::Prefs_MakeLine("k", v300).substr(5, 4), Bytes({0, 0, 1, 0x2C}));
}

TEST(ValueEncoding, LengthFieldBothWays) {
  struct Case {
    std::string bytes;
    std::int32_t value;
  } cases[] = {
      {Bytes({0, 0, 1, 0x2C}), 300},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), -1},
      {Bytes({0x80, 0, 0, 0}), INT32_MIN},
      {Bytes({0x7F, 0xFF, 0xFF, 0xFF}), INT32_MAX},
      {Bytes({0, 0, 0, 0}), 0},
      {Bytes({0x12, 0x34, 0x56, 0x78}), 0x12345678},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(g::Str_ReturnLong(c.bytes), c.value);
    EXPECT_EQ(g::Str_MakeLong(c.value), c.bytes);
    // Bytes after the first four must not affect the result.
    EXPECT_EQ(g::Str_ReturnLong(c.bytes + "tail"), c.value);
  }
  EXPECT_EQ(g::Str_ReturnLong(Bytes({1, 2, 3})), 0);  // too short
  EXPECT_EQ(g::Str_ReturnLong(""), 0);
}

TEST(ValueEncoding, BooleansAndLargeCounts) {
  for (const char* t : {"true", "TRUE", "True", "tRuE"}) EXPECT_TRUE(g::Str_ReturnBoolean(t)) << t;
  for (const char* t : {"", "false", "yes", "1", "true ", " true"})
    EXPECT_FALSE(g::Str_ReturnBoolean(t)) << t;
  EXPECT_EQ(g::Str_MakeBoolean(true), "true");
  EXPECT_EQ(g::Str_MakeBoolean(false), "false");

  // Counts are decimal text filled with zeros to 32 digits: 1048576 has 7 digits, so 25 zeros
  // precede it.
  EXPECT_EQ(g::Str_MakeLongLong(0), std::string(32, '0'));
  EXPECT_EQ(g::Str_ReturnLongLong(std::string(32, '0')), 0);
  EXPECT_EQ(g::Str_MakeLongLong(1048576), std::string(25, '0') + "1048576");
  EXPECT_EQ(g::Str_ReturnLongLong(std::string(25, '0') + "1048576"), 1048576);
  const double big = 9007199254740992.0;  // 2^53: beyond 32 bits, exact
  EXPECT_EQ(g::Str_ReturnLongLong(g::Str_MakeLongLong(big)), big);
  EXPECT_EQ(g::Str_ReturnLongLong("abc"), 0);
}

TEST(ValueEncoding, PadCutsOrFills) {
  struct Case {
    std::string text;
    int width;
    char pad;
    std::string expected;
  } cases[] = {
      {"1", 5, '0', "10000"},      {"abcdef", 3, '-', "abc"},
      {"abc", 0, '-', ""},         {"", 4, '-', "----"},
      {"abc", 3, '-', "abc"},      {"abc", -2, '-', ""},
      {"11111", 6, '1', "111111"}, {"", 33, '-', std::string(33, '-')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(g::Str_Pad(c.text, c.width, c.pad), c.expected) << c.text << " " << c.width;
}

TEST(ValueEncoding, RecordWalkIsBounded) {
  // Each record takes 10 bytes: 4 + 1 + 4 + 1, then 4 + 2 + 4 + 0.
  const std::string two = g::Prefs_MakeLine("a", "1") + g::Prefs_MakeLine("bb", "");
  using Pairs = std::vector<g::KeyValue>;
  EXPECT_EQ(g::Prefs_ReadLines(two), (Pairs{{"a", "1"}, {"bb", ""}}));
  EXPECT_EQ(g::Prefs_ReadLines(two + "z"), (Pairs{{"a", "1"}, {"bb", ""}}));
  EXPECT_EQ(g::Prefs_ReadLines(two + "zz"), (Pairs{{"a", "1"}, {"bb", ""}}));
  EXPECT_EQ(g::Prefs_ReadLines(two, two.size()), Pairs{});
  EXPECT_EQ(g::Prefs_ReadLines(two, two.size() + 10), Pairs{});
  EXPECT_EQ(g::Prefs_ReadLines(g::Str_MakeLong(INT32_MAX) + "x"), Pairs{});
  // A negative length never moves the walk backwards.
  EXPECT_EQ(g::Prefs_ReadLines(g::Prefs_MakeLine("a", "1") + g::Str_MakeLong(-13)),
            (Pairs{{"a", "1"}}));
}

TEST(ValueEncoding, Encodings) {
  EXPECT_EQ(g::Local_SystemEncoding(), fw::TextEncoding::UTF8);
  EXPECT_EQ(g::Local_GetUnicodeStringEncoding("caf\xC3\xA9"), fw::TextEncoding::UTF8);
  // A lone continuation byte is not valid UTF-8, so the system encoding is the answer.
  EXPECT_EQ(g::Local_GetUnicodeStringEncoding("\x8E"), g::Local_SystemEncoding());
}

}  // namespace
