#pragma once
// Growable lists as the application code uses them: the highest index
// instead of the count, and bounds-checked edits. An index outside the list
// throws fw::OutOfBoundsException (the catch-all convention discards it).

#include <utility>
#include <vector>

#include "framework/errors.h"

namespace fw {

// Highest index; -1 when empty.
template <typename T>
int Ubound(const std::vector<T>& list) {
  return static_cast<int>(list.size()) - 1;
}

template <typename T, typename U>
void Append(std::vector<T>& list, U&& item) {
  list.push_back(std::forward<U>(item));
}

// Inserts before `index`; an index equal to the count appends.
template <typename T, typename U>
void Insert(std::vector<T>& list, int index, U&& item) {
  if (index < 0 || index > static_cast<int>(list.size()))
    throw OutOfBoundsException("list index out of bounds");
  list.insert(list.begin() + index, std::forward<U>(item));
}

// Removes entry `index`, moving later entries one place forward.
template <typename T>
void Remove(std::vector<T>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size()))
    throw OutOfBoundsException("list index out of bounds");
  list.erase(list.begin() + index);
}

// Bounds-checked element access.
template <typename T>
T& At(std::vector<T>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size()))
    throw OutOfBoundsException("list index out of bounds");
  return list[static_cast<size_t>(index)];
}
template <typename T>
const T& At(const std::vector<T>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size()))
    throw OutOfBoundsException("list index out of bounds");
  return list[static_cast<size_t>(index)];
}

// Resizes so that the highest index becomes `ubound` (-1 empties).
template <typename T>
void Redim(std::vector<T>& list, int ubound) {
  list.resize(ubound < 0 ? 0 : static_cast<size_t>(ubound) + 1);
}

}  // namespace fw
