/*
 * Checks gTypeValueClass, a named bag of text pairs, and gTypeValueArray, a collection of such
 * bags. Covered are lookup without regard to case, merging of bags with equal names, index bounds,
 * and the byte form that SetPrefs writes and GetPrefs reads. The counts of both types are the last
 * index, so -1 means empty and loops run up to and including the count. Bag builds a bag from a
 * list of pairs and PairsOf turns one back, so a single comparison covers spelling, values and
 * order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ValueEncoding.h"
#include "foundation/gTypeValueArray.h"
#include "foundation/gTypeValueClass.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs PairsOf(const gTypeValueClass& bag) {
  Pairs out;
  // Two pairs give a count of 1 and an empty bag gives -1, hence the <= and no pass at all for an
  // empty bag.
  for (int i = 0; i <= bag.GetPropertyCount(); ++i) {
    // Declared anew in each pass because GetPropertyByIndex leaves its outputs alone for an index
    // outside the bag.
    std::string k, v;
    bag.GetPropertyByIndex(i, k, v);
    out.emplace_back(k, v);
  }
  return out;
}

gTypeValueClassPtr Bag(const std::string& name, const Pairs& pairs) {
  auto bag = std::make_shared<gTypeValueClass>(name);
  // SetProperty folds keys that differ only in case into one pair, so a bag with a doubled key
  // cannot be built this way.
  for (const auto& [k, v] : pairs) bag->SetProperty(k, v);
  return bag;
}

TEST(PropertyBag, SetAndGetIgnoreCaseKeepFirstSpelling) {
  gTypeValueClass bag("disk0");
  EXPECT_EQ(bag.GetPropertyCount(), -1);
  bag.SetProperty("Size", "1");
  EXPECT_EQ(bag.GetPropertyCount(), 0);
  // The key matches "Size" without regard to case: the value becomes 2, the first spelling stays
  // and no second pair is added.
  bag.SetProperty("size", "2");
  EXPECT_EQ(PairsOf(bag), (Pairs{{"Size", "2"}}));
  EXPECT_EQ(bag.GetProperty("SIZE"), "2");
  // A missing key reads as empty text, just like a key whose value is empty.
  EXPECT_EQ(bag.GetProperty("Missing"), "");
}

TEST(PropertyBag, ByIndexOutsideLeavesOutputsAlone) {
  auto bag = Bag("d", {{"A", "1"}, {"B", "2"}});
  // -1 and 2 are the nearest indexes outside two pairs. INT32_MIN would overflow if the index were
  // lowered before being checked.
  for (int index : {-1, 2, 100, INT32_MIN}) {
    std::string k = "keep-k", v = "keep-v";
    bag->GetPropertyByIndex(index, k, v);
    EXPECT_EQ(k, "keep-k") << index;
    EXPECT_EQ(v, "keep-v") << index;
  }
}

TEST(PropertyBag, MergeRules) {
  gTypeValueArray drives;
  EXPECT_EQ(drives.GetItemCount(), -1);
  auto stored = Bag("DISK1", {{"B", "9"}, {"C", "3"}});
  drives.AddItem(stored);
  EXPECT_EQ(drives.GetItemCount(), 0);
  auto fresh = Bag("disk1", {{"A", "1"}, {"b", "2"}});
  // The name matches DISK1 without regard to case, so the pairs are merged into the stored bag
  // instead of becoming a second item.
  drives.AddItem(fresh);

  EXPECT_EQ(drives.GetItemCount(), 0);
  EXPECT_EQ(drives.GetItem("disk1"), stored);  // the stored object, not the merged-in one
  EXPECT_EQ(stored->name, "DISK1");
  // Key b replaces the 9 under B and keeps that place and spelling, C is left as it was, and A is
  // new and goes to the end.
  EXPECT_EQ(PairsOf(*stored), (Pairs{{"B", "2"}, {"C", "3"}, {"A", "1"}}));
  EXPECT_EQ(PairsOf(*fresh), (Pairs{{"A", "1"}, {"b", "2"}}));  // untouched

  // Items are shared: a change through GetItem is a change in the collection.
  drives.GetItem("Disk1")->SetProperty("Mounted", "true");
  EXPECT_EQ(drives.GetItemByIndex(0)->GetProperty("mounted"), "true");

  drives.AddItem(Bag("disk2", {}));
  drives.AddItem(stored);  // itself: nothing changes
  // The last index 1 means two items, DISK1 and disk2, in the order they were added.
  EXPECT_EQ(drives.GetItemCount(), 1);
  EXPECT_EQ(drives.GetItemByIndex(1)->name, "disk2");
}

TEST(PropertyBag, CollectionBoundsAndRemoval) {
  gTypeValueArray list;
  for (const char* n : {"a", "b", "c"}) list.AddItem(Bag(n, {}));
  EXPECT_EQ(list.GetItemByIndex(-1), nullptr);
  EXPECT_EQ(list.GetItemByIndex(3), nullptr);
  EXPECT_EQ(list.GetItem("zz"), nullptr);
  // An unknown name and the indexes just outside 0 to 2 remove nothing, so the last index is still
  // 2.
  list.RemoveItem("zz");
  list.RemoveItemByIndex(-1);
  list.RemoveItemByIndex(3);
  EXPECT_EQ(list.GetItemCount(), 2);
  list.RemoveItem("B");
  // Removing closes the gap: c moves from 2 to 1 here and to 0 after the next removal, so an index
  // kept across a removal may point at another item.
  EXPECT_EQ(list.GetItemByIndex(1)->name, "c");
  list.RemoveItemByIndex(0);
  EXPECT_EQ(list.GetItemByIndex(0)->name, "c");
  // A null item is not stored; the count of 0 stands for c alone.
  list.AddItem(nullptr);
  EXPECT_EQ(list.GetItemCount(), 0);
  list.RemoveAllItems();
  EXPECT_EQ(list.GetItemCount(), -1);
}

TEST(PropertyBag, SerialisedFormRoundTrips) {
  gTypeValueClass empty("disk0");
  // The name comes first, after its length in four bytes, highest byte first: disk0 has 5 bytes.
  // The explicit size 4 is needed because a plain C string would end at the first zero byte.
  EXPECT_EQ(empty.SetPrefs(), std::string("\0\0\0\x05", 4) + "disk0");

  gTypeValueClass bag("disk2s1");
  // Filled directly, as SetProperty would fold Size and size into one pair.
  bag.types = {"Size", "size", "", "Name"};  // a key held twice, an empty key
  // 300 bytes need more than one length byte: 300 is 1 * 256 + 44.
  bag.values = {"1", "2", "x", std::string(300, 'n')};
  gTypeValueClass back("other");
  // GetPrefs replaces the name and the pairs, so this pair must be gone afterwards.
  back.SetProperty("old", "gone");
  back.GetPrefs(bag.SetPrefs());
  EXPECT_EQ(back.name, "disk2s1");
  EXPECT_EQ(back.types, bag.types);
  EXPECT_EQ(back.values, bag.values);
  EXPECT_EQ(back.GetProperty("SIZE"), "1");  // the first of two equal keys
}

TEST(PropertyBag, DamagedDataEndsTheReadWithoutOverrun) {
  namespace g = gBrambletideGlobals1;
  // After the name come records of key length, key, value length and value, and each damaged case
  // breaks one of these parts. Records read whole before the damage are kept, and the broken one
  // is dropped entirely, even if its key was readable.
  const std::string name = g::Str_MakeLong(2) + "d1";
  const std::string good = g::Prefs_MakeLine("A", "1");
  struct Case {
    const char* what;
    std::string data;
    std::string name;
    Pairs pairs;
  } cases[] = {
      {"empty", "", "", {}},
      {"name length cut short", std::string("\0\0", 2), "", {}},
      {"name longer than the data", g::Str_MakeLong(50) + "d1", "", {}},
      {"negative name length", g::Str_MakeLong(-1) + "d1", "", {}},
      {"name only", name, "d1", {}},
      {"one stray byte after a record", name + good + "x", "d1", {{"A", "1"}}},
      {"key length cut short", name + good + std::string("\0\0\0", 3), "d1", {{"A", "1"}}},
      {"overlong key length", name + good + g::Str_MakeLong(1000) + "B", "d1", {{"A", "1"}}},
      {"negative key length", name + good + g::Str_MakeLong(-4) + "BBBB", "d1", {{"A", "1"}}},
      {"missing value length", name + good + g::Str_MakeLong(1) + "B", "d1", {{"A", "1"}}},
      {"overlong value length",
       name + good + g::Str_MakeLong(1) + "B" + g::Str_MakeLong(9) + "2",
       "d1",
       {{"A", "1"}}},
      {"negative value length",
       name + good + g::Str_MakeLong(1) + "B" + std::string("\xFF\xFF\xFF\xFF", 4) + "2",
       "d1",
       {{"A", "1"}}},
  };
  for (const auto& c : cases) {
    // The bag starts with content of its own, so the cases also show that old content goes even
    // when the data yields nothing.
    gTypeValueClass bag("before");
    bag.SetProperty("old", "1");
    bag.GetPrefs(c.data);
    EXPECT_EQ(bag.name, c.name) << c.what;
    EXPECT_EQ(PairsOf(bag), c.pairs) << c.what;
  }
}

}  // namespace
