#pragma once
// A named property bag: a name and parallel lists of keys and values, all
// texts. Lookups take the first key equal without regard to case.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/text.h"

class gTypeValueClass {
 public:
  explicit gTypeValueClass(const fw::Text& name = {});
  virtual ~gTypeValueClass() = default;

  // Replaces the value of the first equal key (which keeps its own letter
  // case), or appends the pair.
  void SetProperty(const fw::Text& key, const fw::Text& value);
  // The value of the first equal key, "" when none.
  fw::Text GetProperty(const fw::Text& key) const;
  // Replaces name and pairs by the serialised form in `data`; pairs are
  // appended as read, equal keys included. Damaged lengths end the read.
  void GetPrefs(const fw::Text& data);
  // The name's length field and bytes, then one record per pair.
  fw::Text SetPrefs() const;
  // Highest pair index (-1 when empty).
  std::int32_t GetPropertyCount() const;
  // Pair `index` into key and value; an index outside leaves both unchanged.
  void GetPropertyByIndex(std::int32_t index, fw::Text& key, fw::Text& value) const;

  fw::Text name;
  std::vector<fw::Text> types;
  std::vector<fw::Text> values;
};

using gTypeValueClassPtr = std::shared_ptr<gTypeValueClass>;
