/*
 * Stores key and value pairs in two parallel lists and converts them to one flat text and back.
 * SetPrefs writes a four-byte length, the name and then the records; GetPrefs reads that same
 * layout, so the two must change together. The searches stop at the shorter list, which keeps an
 * unpaired key or value out of reach.
 */
#include "foundation/gTypeValueClass.h"

#include "foundation/LoopYield.h"
#include "foundation/ValueEncoding.h"

using gBrambletideGlobals1::Global_LoopYield;

gTypeValueClass::gTypeValueClass(const fw::Text& name) : name(name) {}

// Loops index afresh after each yield: another cooperative thread may have
// changed the lists meanwhile.
void gTypeValueClass::SetProperty(const fw::Text& key, const fw::Text& value) {
  for (size_t i = 0; i < types.size() && i < values.size(); ++i) {
    if (fw::Equals(types[i], key)) {
      values[i] = value;
      return;
    }
    Global_LoopYield();
  }
  // Both lists grow without a yield between them, so no other cooperative thread sees a key
  // without its value.
  types.push_back(key);
  values.push_back(value);
}

fw::Text gTypeValueClass::GetProperty(const fw::Text& key) const {
  for (size_t i = 0; i < types.size() && i < values.size(); ++i) {
    if (fw::Equals(types[i], key)) return values[i];
    Global_LoopYield();
  }
  return {};
}

void gTypeValueClass::GetPrefs(const fw::Text& data) {
  namespace g = gBrambletideGlobals1;
  // Data under four bytes gives -1, which the check below rejects before data.size() - 4 can wrap
  // around. The old pairs are dropped in either case.
  const std::int32_t n = data.size() >= 4 ? g::Str_ReturnLong(data.substr(0, 4)) : -1;
  types.clear();
  values.clear();
  // With 10 bytes of data a length of 6 still fits and leaves no records; 7 is refused.
  if (n < 0 || static_cast<size_t>(n) > data.size() - 4) {
    // Too short for its name: nothing can be trusted.
    name.clear();
    return;
  }
  name = data.substr(4, static_cast<size_t>(n));
  // The records start right behind the name, at offset 9 for a name of 5 bytes. Pairs are appended
  // directly because SetProperty would fold equal keys into one.
  for (auto& [key, value] : g::Prefs_ReadLines(data, 4 + static_cast<size_t>(n))) {
    types.push_back(std::move(key));
    values.push_back(std::move(value));
  }
}

fw::Text gTypeValueClass::SetPrefs() const {
  namespace g = gBrambletideGlobals1;
  fw::Text out = g::Str_MakeLong(static_cast<std::int32_t>(name.size())) + name;
  for (size_t i = 0; i < types.size() && i < values.size(); ++i) {
    out += g::Prefs_MakeLine(types[i], values[i]);
    Global_LoopYield();
  }
  return out;
}

std::int32_t gTypeValueClass::GetPropertyCount() const {
  return static_cast<std::int32_t>(types.size()) - 1;
}

void gTypeValueClass::GetPropertyByIndex(std::int32_t index, fw::Text& key, fw::Text& value) const {
  if (index < 0 || static_cast<size_t>(index) >= types.size() ||
      static_cast<size_t>(index) >= values.size())
    return;
  key = types[static_cast<size_t>(index)];
  value = values[static_cast<size_t>(index)];
}
