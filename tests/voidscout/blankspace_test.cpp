// The Blankspace table: formatting and reading back by character position.

#include "blankspace/blankspace.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

using blankspace::Extent;

// Pins down the text form of the free-space table: a 14-character tag, a count, then a start and a
// length for each extent, every number 20 digits wide with no separators. The tests build lines
// with Field or FormatTable and read them back through TableCount, TableEntry and TableEntries,
// which find a number by its position alone. Lines that are cut short, or that promise more
// entries than they hold, must still give defined results.
std::string Field(std::uint64_t v) {
  std::string s;
  blankspace::AppendField(s, v);
  return s;
}

TEST(BlankspaceTable, FieldsAreTwentyDigitsZeroPadded) {
  EXPECT_EQ(Field(0), "00000000000000000000");
  EXPECT_EQ(Field(123), "00000000000000000123");
  // The largest unsigned 64-bit value has exactly 20 digits, so a value of this type cannot
  // outgrow its field.
  EXPECT_EQ(Field(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  const std::vector<Extent> one = {{400, 10}};
  EXPECT_EQ(blankspace::FormatTable(one),
            "VDB,Blankspace00000000000000000001"
            "0000000000000000040000000000000000000010");
}

TEST(BlankspaceTable, CountAndEntriesByPosition) {
  // Count 2 with two entries; count 3 with the same two gives a third {0, 0}.
  const std::string body = Field(100) + Field(50) + Field(300) + Field(20);
  const std::string two = "VDB,Blankspace" + Field(2) + body;
  EXPECT_EQ(blankspace::TableCount(two), 2);
  EXPECT_EQ(blankspace::TableEntry(two, 0), (Extent{100, 50}));
  EXPECT_EQ(blankspace::TableEntry(two, 1), (Extent{300, 20}));
  EXPECT_EQ(blankspace::TableEntries(two), (std::vector<Extent>{{100, 50}, {300, 20}}));
  // Extents count 512-byte sectors: 100 * 512 = 51200 and 50 * 512 = 25600.
  EXPECT_EQ(blankspace::TableEntry(two, 0).startBytes(), 51200);
  EXPECT_EQ(blankspace::TableEntry(two, 0).lengthBytes(), 25600);

  // The count promises three entries but the text ends after two. TableEntry answers {0, 0} for
  // the third, while TableEntries leaves it out.
  const std::string three = "VDB,Blankspace" + Field(3) + body;
  EXPECT_EQ(blankspace::TableCount(three), 3);
  EXPECT_EQ(blankspace::TableEntry(three, 2), (Extent{0, 0}));
  EXPECT_EQ(blankspace::TableEntry(three, -1), (Extent{0, 0}));
  // An index this large would overflow if it were multiplied by the 40 characters of an entry, so
  // it has to be ruled out first.
  EXPECT_EQ(blankspace::TableEntry(three, std::numeric_limits<std::int64_t>::max()),
            (Extent{0, 0}));
  EXPECT_EQ(blankspace::TableEntries(three).size(), 2u);

  // A cut entry reads what is there: a prefix of a zero-padded number is never larger.
  const std::string cut = two.substr(0, two.size() - 5);
  // The cut takes the last five digits of 00000000000000000020 and leaves fifteen zeros, so the
  // length reads as 0 and TableEntries drops the entry.
  EXPECT_EQ(blankspace::TableEntry(cut, 1), (Extent{300, 0}));
  EXPECT_EQ(blankspace::TableEntries(cut).size(), 1u);
}

TEST(BlankspaceTable, EmptyTableAndShortLines) {
  const std::string empty = blankspace::FormatTable({});
  EXPECT_EQ(empty, "VDB,Blankspace00000000000000000000");
  EXPECT_EQ(blankspace::TableCount(empty), 0);
  EXPECT_TRUE(blankspace::TableEntries(empty).empty());
  EXPECT_EQ(blankspace::TableCount("VDB,Blankspace"), 0);
  EXPECT_EQ(blankspace::TableCount(""), 0);
  // A count shorter than 20 digits is still read, but no entry text follows it.
  EXPECT_EQ(blankspace::TableCount("VDB,Blankspace12"), 12);
  EXPECT_TRUE(blankspace::TableEntries("VDB,Blankspace12").empty());
}

TEST(BlankspaceTable, FieldValueRules) {
  // Leading blanks and one sign are accepted, and reading stops at the first character that is not
  // a digit. Text without digits gives 0, and values outside the signed 64-bit range are clamped
  // to its nearest end.
  struct Case {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"00000000000000000042", 42},
      {"  17", 17},
      {"\t9x", 9},
      {"+5", 5},
      {"-12", -12},
      {"12.9", 12},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
      {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
      {"09223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(blankspace::FieldValue(c.text), c.value) << c.text;
  // Multiplying by 512 would overflow here, so startBytes() stays at the maximum.
  EXPECT_EQ((Extent{std::numeric_limits<std::int64_t>::max(), 0}).startBytes(),
            std::numeric_limits<std::int64_t>::max());
}

TEST(BlankspaceTable, LargeTableRoundTrips) {
  // The fixed seed gives the same table on each run.
  std::mt19937_64 rng(7);
  std::vector<Extent> extents;
  std::int64_t at = 0;
  for (int i = 0; i < 100000; ++i) {
    // The gap is at least 1, so the extents ascend and no two of them touch.
    at += 1 + static_cast<std::int64_t>(rng() % 1000);
    const auto len = 1 + static_cast<std::int64_t>(rng() % 5000);
    extents.push_back({at, len});
    at += len;
  }
  // This value is odd and above 2^53, so a trip through a double would change it.
  extents.back().start = 99999999999999999;  // 17 digits
  const std::string line = blankspace::FormatTable(extents);
  // 34 is the 14-character tag plus the count field, and 40 is the two fields of an entry, so
  // 100000 entries make 4000034 characters.
  ASSERT_EQ(line.size(), 34u + 40u * extents.size());
  EXPECT_EQ(blankspace::TableCount(line), 100000);
  EXPECT_EQ(blankspace::TableEntries(line), extents);
  EXPECT_EQ(blankspace::TableEntry(line, 99999), extents.back());
}

}  // namespace
