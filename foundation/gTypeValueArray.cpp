/*
 * Keeps shared property bags in insertion order and finds them by a linear search on their names,
 * so the first of several equal names wins. The name searches yield between entries and therefore
 * test the size again on each pass; access by index and clearing do not yield. Since the list
 * holds shared pointers, a caller that kept a bag sees pairs merged into it later.
 */
#include "foundation/gTypeValueArray.h"

#include "foundation/LoopYield.h"

using gBrambletideGlobals1::Global_LoopYield;

// Loops index afresh after each yield: another cooperative thread may change
// the collection meanwhile. Null entries are skipped.
void gTypeValueArray::AddItem(const gTypeValueClassPtr& item) {
  if (!item) return;
  for (size_t i = 0; i < myarray.size(); ++i) {
    // A copy of the pointer, not a reference into the list: it keeps the bag alive through the
    // yields of the merge, even if another thread removes its entry.
    const gTypeValueClassPtr stored = myarray[i];
    if (stored && fw::Equals(stored->name, item->name)) {
      if (stored == item) return;
      // GetPropertyCount gives the highest index, hence <=. Two pairs give 1 and passes for 0 and
      // 1; an empty bag gives -1 and no pass.
      for (std::int32_t j = 0; j <= item->GetPropertyCount(); ++j) {
        fw::Text key, value;
        item->GetPropertyByIndex(j, key, value);
        stored->SetProperty(key, value);
        Global_LoopYield();
      }
      return;
    }
    Global_LoopYield();
  }
  myarray.push_back(item);
}

void gTypeValueArray::RemoveItem(const fw::Text& name) {
  for (size_t i = 0; i < myarray.size(); ++i) {
    if (myarray[i] && fw::Equals(myarray[i]->name, name)) {
      // No yield lies between the comparison and the erase, so i still names the entry that
      // matched.
      myarray.erase(myarray.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
    Global_LoopYield();
  }
}

gTypeValueClassPtr gTypeValueArray::GetItem(const fw::Text& name) const {
  for (size_t i = 0; i < myarray.size(); ++i) {
    if (myarray[i] && fw::Equals(myarray[i]->name, name)) return myarray[i];
    Global_LoopYield();
  }
  return nullptr;
}

gTypeValueClassPtr gTypeValueArray::GetItemByIndex(std::int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= myarray.size()) return nullptr;
  return myarray[static_cast<size_t>(index)];
}

std::int32_t gTypeValueArray::GetItemCount() const {
  return static_cast<std::int32_t>(myarray.size()) - 1;
}

void gTypeValueArray::RemoveAllItems() {
  myarray.clear();
}

void gTypeValueArray::RemoveItemByIndex(std::int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= myarray.size()) return;
  myarray.erase(myarray.begin() + index);
}
