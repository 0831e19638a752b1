#pragma once
// An ordered collection of shared property bags, looked up by name without
// regard to case. Adding a bag whose name is present merges its pairs into
// the stored one.

#include <cstdint>
#include <vector>

#include "foundation/gTypeValueClass.h"

class gTypeValueArray {
 public:
  // Stores `item` itself, or merges its pairs into the first stored item of
  // an equal name (which keeps its name, place and other pairs).
  void AddItem(const gTypeValueClassPtr& item);
  void RemoveItem(const fw::Text& name);
  gTypeValueClassPtr GetItem(const fw::Text& name) const;
  gTypeValueClassPtr GetItemByIndex(std::int32_t index) const;
  // Highest index (-1 when empty).
  std::int32_t GetItemCount() const;
  void RemoveAllItems();
  void RemoveItemByIndex(std::int32_t index);

  std::vector<gTypeValueClassPtr> myarray;
};
