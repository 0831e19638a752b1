// BlockList against std::vector: the same elements in the same order after
// insertions anywhere (across many block splits), appends, clears and
// assignments, read by index, by iterator in both directions and at random.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/BlockList.h"

namespace {

template <typename T>
T Value(int i);
template <>
std::string Value(int i) {
  // Short texts and texts too long to be stored inside the string object.
  return i % 3 ? std::to_string(i) : "/some/longer/source/path/" + std::to_string(i);
}
template <>
double Value(int i) {
  return 512.0 * i;
}
template <>
bool Value(int i) {
  return i % 3 == 0;
}

template <typename T>
void ExpectSame(const BlockList<T>& list, const std::vector<T>& want) {
  ASSERT_EQ(list.size(), want.size());
  EXPECT_TRUE(list == want);
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(list[i], want[i]) << i;
  std::size_t i = want.size();
  for (auto it = list.end(); it != list.begin();) ASSERT_EQ(*--it, want[--i]);
  std::mt19937 random(5);
  for (int k = 0; k < 200 && !want.empty(); ++k) {
    const std::size_t at = random() % want.size();
    ASSERT_EQ(list.at(at), want[at]);
    ASSERT_EQ(*(list.begin() + static_cast<std::ptrdiff_t>(at)), want[at]);
  }
  EXPECT_THROW(list.at(want.size()), std::out_of_range);
}

template <typename T>
void InsertEverywhere() {
  // Insertions at the front, at the back, in the middle and at random, so
  // that blocks split at every position.
  BlockList<T> list;
  std::vector<T> want;
  std::mt19937 random(11);
  for (int i = 0; i < 6000; ++i) {
    std::size_t at = 0;
    switch (i % 4) {
      case 0:
        at = 0;
        break;
      case 1:
        at = want.size();
        break;
      case 2:
        at = want.size() / 2;
        break;
      default:
        at = want.empty() ? 0 : random() % (want.size() + 1);
        break;
    }
    const auto offset = static_cast<std::ptrdiff_t>(at);
    const auto it = list.insert(list.begin() + offset, Value<T>(i));
    EXPECT_EQ(it - list.begin(), offset);
    want.insert(want.begin() + offset, Value<T>(i));
  }
  ExpectSame(list, want);

  // Writes through a reference reach the element.
  list[4321] = Value<T>(99);
  want[4321] = Value<T>(99);
  list.back() = Value<T>(98);
  want.back() = Value<T>(98);
  ExpectSame(list, want);

  // Copies are independent; a clear empties; push_back and assign refill.
  BlockList<T> copy = list;
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  ExpectSame(copy, want);
  for (int i = 0; i < 700; ++i) list.push_back(Value<T>(i));
  std::vector<T> pushed;
  for (int i = 0; i < 700; ++i) pushed.push_back(Value<T>(i));
  ExpectSame(list, pushed);
  list.assign(3, Value<T>(7));
  ExpectSame(list, std::vector<T>(3, Value<T>(7)));
  list = {Value<T>(1), Value<T>(2)};
  ExpectSame(list, std::vector<T>{Value<T>(1), Value<T>(2)});
}

TEST(BlockList, HoldsWhatAVectorHoldsAfterInsertionsAnywhere) {
  {
    SCOPED_TRACE("texts");
    InsertEverywhere<std::string>();
  }
  {
    SCOPED_TRACE("numbers");
    InsertEverywhere<double>();
  }
  {
    SCOPED_TRACE("flags");
    InsertEverywhere<bool>();
  }
}

TEST(BlockList, UpperBoundOfASortedListIsTheStandardOne) {
  // Values with long runs of equal ones, filed in a shuffled order at their
  // sorted place, so that runs cross block borders.
  std::vector<double> values;
  for (int i = 0; i < 5000; ++i) values.push_back(static_cast<double>((i * 7919) % 1200 / 3));
  BlockList<double> list;
  std::vector<double> want;
  for (double v : values) {
    const auto at = std::upper_bound(want.begin(), want.end(), v) - want.begin();
    ASSERT_EQ(list.UpperBound(v), static_cast<std::size_t>(at)) << v;
    list.insert(list.begin() + at, v);
    want.insert(want.begin() + at, v);
  }
  ExpectSame(list, want);
  for (double probe : {-1.0, 0.0, 0.5, 199.0, 399.0, 400.0, 1e9}) {
    const auto at = std::upper_bound(want.begin(), want.end(), probe) - want.begin();
    EXPECT_EQ(list.UpperBound(probe), static_cast<std::size_t>(at)) << probe;
    EXPECT_EQ(std::upper_bound(list.begin(), list.end(), probe) - list.begin(), at) << probe;
  }
  EXPECT_EQ(BlockList<double>().UpperBound(3), 0u);
}

TEST(BlockList, TheRevisionChangesWithEveryInsertionClearAndAssignmentOnly) {
  BlockList<std::string> list;
  auto last = list.revision();
  auto changed = [&] {
    const bool c = list.revision() != last;
    last = list.revision();
    return c;
  };
  list.push_back("a");
  EXPECT_TRUE(changed());
  list.insert(list.begin(), "b");
  EXPECT_TRUE(changed());
  list[0] = "c";
  (void)list.at(1);
  for (const auto& s : list) (void)s;
  EXPECT_FALSE(changed()) << "reading and writing elements";
  list.assign(2, "d");
  EXPECT_TRUE(changed());
  list = {"e"};
  EXPECT_TRUE(changed());
  list.clear();
  EXPECT_TRUE(changed());
}

}  // namespace
