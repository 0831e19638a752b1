/*
 * Reads and writes the fixed-width table line. Reading clips each field to the line and then
 * converts it in FieldValue, so missing text becomes 0 and large numbers saturate instead of
 * raising an error. Writing ends in AppendField, whose constant width is what lets entries be
 * found by position.
 */
#include "blankspace/blankspace.h"

#include <limits>

namespace blankspace {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t TimesSectorSize(std::int64_t v) {
  constexpr auto s = static_cast<std::int64_t>(kSectorSize);
  // Tested by division, before the product can overflow: 2^54 sectors would be 2^63 bytes, one
  // more than kMax, so the result is kMax.
  if (v > kMax / s) return kMax;
  if (v < kMin / s) return kMin;
  return v * s;
}

// Characters [pos, pos + count) of text, clipped to its end.
std::string_view Slice(std::string_view text, std::uint64_t pos, std::uint64_t count) {
  if (pos >= text.size()) return {};
  return text.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(count));
}

}  // namespace

std::int64_t Extent::startBytes() const {
  return TimesSectorSize(start);
}
std::int64_t Extent::lengthBytes() const {
  return TimesSectorSize(length);
}

std::int64_t FieldValue(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  // Accumulate as a negative number so that the int64 minimum fits too.
  std::int64_t value = 0;
  bool saturated = false;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    const int digit = field[i] - '0';
    if (saturated) continue;
    // value * 10 - digit must stay at or above kMin. With value at -922337203685477580, a digit 8
    // lands exactly on kMin, while a 9 saturates.
    if (value < (kMin + digit) / 10) {
      saturated = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (saturated) return negative ? kMin : kMax;
  if (negative) return value;
  // kMin has no positive counterpart, so negating it would overflow.
  return value == kMin ? kMax : -value;
}

std::int64_t TableCount(std::string_view line) {
  return FieldValue(Slice(line, kMarker.size(), kFieldWidth));
}

Extent TableEntry(std::string_view line, std::int64_t index) {
  if (index < 0) return {};
  const auto i = static_cast<std::uint64_t>(index);
  const std::uint64_t first = kMarker.size() + kFieldWidth;
  // Rejects an index whose position would wrap around and could land back inside the line. For
  // ordinary indexes, entry 1 starts at 34 + 40 = 74.
  if (i > (std::numeric_limits<std::uint64_t>::max() - first) / kEntryWidth) return {};
  const std::uint64_t pos = first + i * kEntryWidth;
  return {FieldValue(Slice(line, pos, kFieldWidth)),
          FieldValue(Slice(line, pos + kFieldWidth, kFieldWidth))};
}

std::vector<Extent> TableEntries(std::string_view line) {
  std::vector<Extent> out;
  const std::size_t first = kMarker.size() + kFieldWidth;
  const std::int64_t count = TableCount(line);
  if (count <= 0 || line.size() < first) return out;
  // A line of 130 characters has room for (130 - 34) / 40 = 2 full entries, so a larger count is
  // cut to 2 and cannot inflate the reserve.
  const auto present = static_cast<std::int64_t>((line.size() - first) / kEntryWidth);
  const std::int64_t n = count < present ? count : present;
  out.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) out.push_back(TableEntry(line, i));
  return out;
}

void AppendField(std::string& out, std::uint64_t value) {
  char digits[kFieldWidth];
  // Filled from the last digit backwards, so 42 gets eighteen leading zeros; the largest uint64
  // has exactly 20 digits and still fits.
  for (std::size_t i = kFieldWidth; i-- > 0;) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, kFieldWidth);
}

void AppendHeader(std::string& out, std::uint64_t count) {
  out.append(kMarker);
  AppendField(out, count);
}

void AppendEntry(std::string& out, const Extent& extent) {
  AppendField(out, static_cast<std::uint64_t>(extent.start));
  AppendField(out, static_cast<std::uint64_t>(extent.length));
}

std::string FormatTable(std::span<const Extent> extents) {
  std::string out;
  out.reserve(kMarker.size() + kFieldWidth + extents.size() * kEntryWidth);
  AppendHeader(out, extents.size());
  for (const Extent& e : extents) AppendEntry(out, e);
  return out;
}

}  // namespace blankspace
