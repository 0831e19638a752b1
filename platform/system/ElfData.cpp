/*
 * Searches and slices a byte string with 1-based positions on top of std::string's 0-based ones.
 * The methods turn start into an offset by subtracting 1 and treat a start below 1 as the first
 * byte. Searches add the 1 back, which leaves 0 free to mean "not found". Slices return new
 * objects and leave this one unchanged.
 */
#include "system/ElfData.h"

#include <algorithm>

namespace sys {

int ElfData::InByte(std::uint8_t byte, int start) const {
  size_t from = start < 1 ? 0 : static_cast<size_t>(start - 1);
  if (from >= bytes_.size()) return 0;
  size_t pos = bytes_.find(static_cast<char>(byte), from);
  // In "abcabc", searching for 'b' from start 3 begins at offset 2, finds offset 4 and returns 5.
  return pos == std::string::npos ? 0 : static_cast<int>(pos) + 1;
}

int ElfData::InStr(const ElfData& other, int start) const {
  const std::string& find = other.bytes_;
  if (find.empty()) return 0;
  size_t from = start < 1 ? 0 : static_cast<size_t>(start - 1);
  if (from >= bytes_.size()) return 0;
  size_t pos = bytes_.find(find, from);
  return pos == std::string::npos ? 0 : static_cast<int>(pos) + 1;
}

ElfData ElfData::Mid(int start) const {
  size_t from = start < 1 ? 0 : static_cast<size_t>(start - 1);
  if (from >= bytes_.size()) return {};
  return ElfData(bytes_.substr(from));
}

ElfData ElfData::Mid(int start, int count) const {
  // A negative count means "to the end", the same as leaving it out.
  if (count < 0) return Mid(start);
  size_t from = start < 1 ? 0 : static_cast<size_t>(start - 1);
  if (from >= bytes_.size()) return {};
  return ElfData(bytes_.substr(from, static_cast<size_t>(count)));
}

ElfData ElfData::Left(int count) const {
  if (count <= 0) return {};
  return ElfData(bytes_.substr(0, static_cast<size_t>(count)));
}

ElfData ElfData::Right(int count) const {
  if (count <= 0) return {};
  // Without the cap, a count above the length would make the subtraction below wrap around.
  size_t n = std::min(bytes_.size(), static_cast<size_t>(count));
  return ElfData(bytes_.substr(bytes_.size() - n));
}

bool ElfData::RightEquals(const ElfData& other, int count) const {
  // Equality also compares lengths: "ab" against "xab" is true for count 2 but false for 3. A
  // count of 0 or less compares two empty strings and gives true.
  return Right(count) == other.Right(count);
}

}  // namespace sys
