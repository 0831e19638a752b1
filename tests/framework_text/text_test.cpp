/*
 * Pins down the string helpers: comparing, searching, splitting, replacing, slicing, trimming,
 * parsing numbers, character codes, 32-bit wrapping and UTF-8 checks. Most tests run a table of
 * cases through one or two functions and print the input on failure, so the failing row can be
 * found. Positions and field numbers count from 1, and lengths count bytes rather than characters.
 * Case is ignored for ASCII letters only, so accented letters compare by their bytes.
 */
#include "framework/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using fw::Text;

TEST(TextCompare, IgnoresAsciiCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
    // Compared for equality, so StrComp must return exactly -1, 0 or 1, not just the right sign.
    // "ABD" against "abc" gives 1 because D sorts after C once case is folded; raw bytes would
    // give -1.
    int order;
  } cases[] = {
      {"Apple_HFS", "apple_hfs", true, 0},
      {"msdos", "MSDOS", true, 0},
      {"true", "True", true, 0},
      {"", "", true, 0},
      {"abc", "abd", false, -1},
      {"ABD", "abc", false, 1},
      {"ab", "abc", false, -1},
      {"\xC3\xA9", "\xC3\x89", false, 1},  // é vs É: bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::Equals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(fw::StrComp(c.a, c.b), c.order) << c.a << " / " << c.b;
  }
}

TEST(TextSearch, InStrIsOneBasedWithStart) {
  struct Case {
    // A start below 1 counts as 1. The result is counted from the beginning of the text, not from
    // start: from 6, the "O" of "Hello World" is found at 8. 0 means not found, which is also the
    // answer for an empty search text.
    int start;
    const char* text;
    const char* find;
    int expected;
  } cases[] = {
      {1, "Hello World", "world", 7},
      {1, "Hello World", "o", 5},
      {6, "Hello World", "O", 8},
      {9, "Hello World", "o", 0},
      {1, "Hello", "", 0},
      {1, "", "a", 0},
      {0, "abc", "a", 1},
      {-5, "abc", "C", 3},
      {4, "abc", "c", 0},
      {1, "ab", "abc", 0},
      {3, "aaaa", "aa", 3},
      {1, "/dev/DISK2s1", "disk2", 6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fw::InStr(c.start, c.text, c.find), c.expected)
        << c.start << " " << c.text << " " << c.find;
  // The lowercase z at 3 is met before the capital one at 6.
  EXPECT_EQ(fw::InStr("xyzXYZ", "Z"), 3);
  EXPECT_TRUE(fw::Contains("Content Hint: Apple_HFS", "apple_hfs"));
  EXPECT_FALSE(fw::Contains("abc", ""));
  EXPECT_TRUE(fw::BeginsWith("Carvetell,filefound", "CARVETELL,"));
  EXPECT_TRUE(fw::EndsWith("Help.PDF", ".pdf"));
}

TEST(TextFields, CountAndNthKeepEmptyFieldsAndIgnoreCase) {
  struct Case {
    const char* text;
    const char* sep;
    // Empty text has no fields, but a lone separator has two empty ones around it. An empty
    // separator leaves the whole text as one field.
    int count;
    std::vector<Text> fields;
  } cases[] = {
      {"", ",", 0, {}},
      {"a", ",", 1, {"a"}},
      {"a,b,c", ",", 3, {"a", "b", "c"}},
      {",a,,b,", ",", 5, {"", "a", "", "b", ""}},
      {"oneXtwoxthree", "x", 3, {"one", "two", "three"}},
      {"a on b on c", " ON ", 3, {"a", "b", "c"}},
      {"abc", "", 1, {"abc"}},
      {",", ",", 2, {"", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::CountFields(c.text, c.sep), c.count) << c.text;
    for (size_t i = 0; i < c.fields.size(); ++i)
      EXPECT_EQ(fw::NthField(c.text, c.sep, static_cast<int>(i) + 1), c.fields[i]) << c.text;
    // One past the last field and field 0 both give "", so a caller cannot tell a missing field
    // from an empty one without CountFields.
    EXPECT_EQ(fw::NthField(c.text, c.sep, c.count + 1), "") << c.text;
    EXPECT_EQ(fw::NthField(c.text, c.sep, 0), "") << c.text;
    EXPECT_EQ(fw::Split(c.text, c.sep), c.fields) << c.text;
  }
  // The empty item keeps both its separators, hence four dashes.
  EXPECT_EQ(fw::Join({"a", "", "b"}, "--"), "a----b");
}

TEST(TextReplace, AllOccurrencesWithoutCaseAndWithoutRescan) {
  struct Case {
    const char* text;
    const char* find;
    const char* with;
    // Text just put in is not searched again: "aaa" with "a" replaced by "aa" ends at six letters
    // instead of growing for ever. An empty search text changes nothing.
    const char* all;
    const char* first;
  } cases[] = {
      {"#kApplication_Name is #KAPPLICATION_NAME", "#kApplication_Name", "Gleanmaster",
       "Gleanmaster is Gleanmaster", "Gleanmaster is #KAPPLICATION_NAME"},
      {"aaa", "a", "aa", "aaaaaa", "aaaa"},
      {"abc", "", "x", "abc", "abc"},
      {"a/b:c/d", "/", "_", "a_b:c_d", "a_b:c/d"},
      {"XXX files", "xxx", "", " files", " files"},
      {"none", "zz", "y", "none", "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::ReplaceAll(c.text, c.find, c.with), c.all) << c.text;
    EXPECT_EQ(fw::Replace(c.text, c.find, c.with), c.first) << c.text;
  }
}

TEST(TextSlices, CountBytesAndClamp) {
  // The literal is split because a hex escape takes in every hex digit that follows, and c and d
  // are hex digits.
  const Text s =
      "ab\xC3\xA9"
      "cd";  // 6 bytes
  EXPECT_EQ(fw::Len(s), 6);
  // The third byte is the first half of é, so a slice can cut a character in two.
  EXPECT_EQ(fw::Left(s, 3), "ab\xC3");
  EXPECT_EQ(fw::Left(s, 0), "");
  EXPECT_EQ(fw::Left(s, -1), "");
  EXPECT_EQ(fw::Left(s, 99), s);
  EXPECT_EQ(fw::Right(s, 2), "cd");
  EXPECT_EQ(fw::Right(s, 99), s);
  EXPECT_EQ(fw::Right(s, -2), "");
  EXPECT_EQ(fw::Mid(s, 3),
            "\xC3\xA9"
            "cd");
  EXPECT_EQ(fw::Mid(s, 3, 2), "\xC3\xA9");
  EXPECT_EQ(fw::Mid(s, 6, 5), "d");
  EXPECT_EQ(fw::Mid(s, 7), "");
  // A start of 0 is treated as 1, while a start past the end, as above, gives "".
  EXPECT_EQ(fw::Mid(s, 0, 1), "a");
  EXPECT_EQ(fw::Mid(s, 2, 0), "");
}

TEST(TextTrim, BlanksAndLineEnds) {
  EXPECT_EQ(fw::Trim(" \t\r\n x y \r"), "x y");
  EXPECT_EQ(fw::Trim("\r\r"), "");
  EXPECT_EQ(fw::LTrim("  a "), "a ");
  EXPECT_EQ(fw::RTrim("  a \n"), "  a");
  EXPECT_EQ(fw::Uppercase("abc-\xC3\xA9"), "ABC-\xC3\xA9");
  EXPECT_EQ(fw::Lowercase("ABC"), "abc");
}

TEST(TextVal, LongestLeadingDecimal) {
  struct Case {
    const char* text;
    // Parsing stops at the first character that cannot continue a plain decimal, so "1.2.3" gives
    // 1.2 and "1e5" gives 1, as exponents are not read. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so the expected value is its even neighbour.
    double value;
  } cases[] = {
      {"42", 42},
      {"  12.5kg", 12.5},
      {"\t-3", -3},
      {"1.2.3", 1.2},
      {"abc", 0},
      {"", 0},
      {".5", 0.5},
      {"-", 0},
      {"+7", 7},
      {"0010", 10},
      {"6.1.5", 6.1},
      {"1e5", 1},
      {"9007199254740993", 9007199254740992.0},
      {"00000000000000000000000001048576", 1048576},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(fw::Val(c.text), c.value) << c.text;
}

TEST(TextLeadingNumber, ProcessAndFieldRules) {
  struct Case {
    const char* text;
    // Process numbers may follow blanks and tabs but not a carriage return, take no sign, and stop
    // after nine digits: "1234567890123" gives 123456789.
    long process;
    // Field numbers must start at once, may carry one sign, and stop after thirteen digits.
    // Further digits are dropped.
    long long field;
  } cases[] = {
      {"42", 42, 42},
      {"  1234 pts/0 S 0:00 x", 1234, 0},
      {"\t77 ?", 77, 0},
      {"\r 5", 0, 0},
      {"", 0, 0},
      {"udisksd 12", 0, 0},
      {"12.9", 12, 12},
      {"-17,x", 0, -17},
      {"+8", 0, 8},
      {"-", 0, 0},
      {"--3", 0, 0},
      {"007", 7, 7},
      {"1234567890123", 123456789, 1234567890123},
      {"99999999999999999", 999999999, 9999999999999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::LeadingProcessNumber(c.text), c.process) << c.text;
    EXPECT_EQ(fw::LeadingFieldNumber(c.text), c.field) << c.text;
  }
}

TEST(TextCodes, ChrAscHexOct) {
  EXPECT_EQ(fw::Chr(65), "A");
  EXPECT_EQ(fw::Chr(13), "\r");
  EXPECT_EQ(fw::Chr(0xE9), "\xC3\xA9");
  EXPECT_EQ(fw::Chr(0x20AC), "\xE2\x82\xAC");
  // ChrB makes one raw byte, where Chr encodes the code point as UTF-8 and may give several.
  EXPECT_EQ(fw::ChrB(200), Text(1, '\xC8'));
  EXPECT_EQ(fw::Asc("A"), 65u);
  EXPECT_EQ(fw::Asc("\xC3\xA9x"), 0xE9u);
  // A byte that does not begin a valid character is returned as its own value.
  EXPECT_EQ(fw::Asc("\xFF"), 0xFFu);
  EXPECT_EQ(fw::Asc(""), 0u);
  EXPECT_EQ(fw::AscB("\xC3\xA9"), 0xC3);

  struct Case {
    // Negative numbers print as 32-bit two's complement, so -1 gives eight F digits, while larger
    // positive numbers keep all their digits.
    long long n;
    const char* hex;
    const char* oct;
  } cases[] = {
      {0, "0", "0"},
      {255, "FF", "377"},
      {4096, "1000", "10000"},
      {-1, "FFFFFFFF", "37777777777"},
      {INT32_MIN, "80000000", "20000000000"},
      {0x1234ABCDEFLL, "1234ABCDEF", "1106452746757"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::Hex(c.n), c.hex) << c.n;
    EXPECT_EQ(fw::Oct(c.n), c.oct) << c.n;
  }
  EXPECT_EQ(fw::Str(-12345678901LL), "-12345678901");
}

TEST(TextInt32, WrapsInsteadOfOverflowing) {
  EXPECT_EQ(fw::WrapInt32(0xFFFFFFFFLL), -1);
  EXPECT_EQ(fw::WrapInt32(0x80000000LL), INT32_MIN);
  EXPECT_EQ(fw::AddInt32(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(fw::SubInt32(INT32_MIN, 1), INT32_MAX);
  // 128 * 2^24 is 2^31, one above the largest value, and wraps to the smallest. 255 * 2^24 less
  // 2^32 is -16777216.
  EXPECT_EQ(fw::MulInt32(128, 16777216), INT32_MIN);
  EXPECT_EQ(fw::MulInt32(255, 16777216), -16777216);
  EXPECT_EQ(fw::MulInt32(-3, 7), -21);
}

TEST(TextEncoding, ValidityAndTags) {
  EXPECT_TRUE(fw::IsValidUTF8("plain"));
  EXPECT_TRUE(fw::IsValidUTF8("\xC3\xA9\xE2\x82\xAC"));
  EXPECT_FALSE(fw::IsValidUTF8("\xC3"));
  EXPECT_FALSE(fw::IsValidUTF8("\xC0\x80"));      // overlong
  EXPECT_FALSE(fw::IsValidUTF8("\xED\xA0\x80"));  // surrogate
  EXPECT_EQ(fw::EncodingOf("\xC3\xA9"), fw::TextEncoding::UTF8);
  EXPECT_EQ(fw::EncodingOf("\x8E"), fw::TextEncoding::None);
  EXPECT_EQ(fw::MakeUTF("\x8E"), "\x8E");  // re-tagging keeps the bytes
}

}  // namespace
