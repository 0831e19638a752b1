#pragma once
// The Blankspace table: one line "VDB,Blankspace", a 20-character entry
// count, then per free extent a 20-character start and a 20-character length,
// both in 512-byte sectors from the start of the source, with no separators.
// It is read by character position (counted from 1): the count at 15-34,
// entry i at 35 + 40i (start) and 55 + 40i (length).
//
// The block-map tool prints, in this order: the block-size, total-blocks and
// embedded-start lines ("<marker><decimal>"), the table, and the completion
// line.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace blankspace {

inline constexpr std::string_view kMarker = "VDB,Blankspace";
inline constexpr std::string_view kBlockSizeMarker = "VDB,blockSize,";
inline constexpr std::string_view kTotalBlocksMarker = "VDB,totalBlocks,";
inline constexpr std::string_view kEmbeddedStartMarker = "VDB,embedded_start,";
inline constexpr std::string_view kCompletedMarker = "Voidscout,COMPLETED";
inline constexpr std::size_t kFieldWidth = 20;
inline constexpr std::size_t kEntryWidth = 2 * kFieldWidth;
inline constexpr std::size_t kSectorSize = 512;

// One free extent, in 512-byte sectors.
struct Extent {
  std::int64_t start = 0;
  std::int64_t length = 0;
  std::int64_t startBytes() const;   // start * 512, saturated
  std::int64_t lengthBytes() const;  // length * 512, saturated
  friend bool operator==(const Extent&, const Extent&) = default;
};

// Numeric value of a field, as the application reads numbers: leading blanks
// and tabs skipped, an optional sign, decimal digits; any fraction is dropped
// and 0 is returned when there are no digits. Saturates at the int64 range.
std::int64_t FieldValue(std::string_view field);

// Characters 15 to 34 of the line: the number of entries.
std::int64_t TableCount(std::string_view line);

// Entry i (from 0). Characters past the line's end read as empty, so an
// entry the line does not carry is {0, 0}.
Extent TableEntry(std::string_view line, std::int64_t index);

// Entries that the line carries in full, at most TableCount of them.
std::vector<Extent> TableEntries(std::string_view line);

// A 20-digit zero-padded field. Values must be 0 or more.
void AppendField(std::string& out, std::uint64_t value);

// The line's start: the marker and the count field.
void AppendHeader(std::string& out, std::uint64_t count);

// One entry: start field, then length field.
void AppendEntry(std::string& out, const Extent& extent);

// The whole line, without a line end.
std::string FormatTable(std::span<const Extent> extents);

}  // namespace blankspace
