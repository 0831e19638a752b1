#pragma once
// Streams an allocation bitmap (one bit per block, most significant bit
// first, a set bit marks a block in use) into free extents.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace voidscout {

class FreeExtentBuilder;

// Reads bitmap bytes [offset, offset + out.size()).
using BitmapReader =
    std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out, std::string* error)>;

// Chunk of the bitmap held in memory at a time.
inline constexpr std::size_t kBitmapChunk = 1 << 20;

bool ScanBitmap(std::uint64_t totalBits, const BitmapReader& read, FreeExtentBuilder& out,
                std::string* error);

}  // namespace voidscout
