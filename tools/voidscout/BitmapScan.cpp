/*
 * Walks the bitmap in chunks and hands each clear bit to the builder as a free block, in ascending
 * order as the builder requires. On a stop or a failed read it returns false without finish, so
 * the builder's last run stays unreported.
 */
#include "BitmapScan.h"

#include <cstring>
#include <vector>

#include "FreeExtentBuilder.h"
#include "StopFlag.h"

namespace voidscout {

bool ScanBitmap(std::uint64_t totalBits, const BitmapReader& read, FreeExtentBuilder& out,
                std::string* error) {
  // Rounded up without an addition that could wrap: 13 bits take 2 bytes.
  const std::uint64_t totalBytes = totalBits / 8 + (totalBits % 8 ? 1 : 0);
  std::vector<std::uint8_t> buffer;
  for (std::uint64_t offset = 0; offset < totalBytes; offset += kBitmapChunk) {
    if (StopRequested()) {
      *error = "stopped";
      return false;
    }
    const std::uint64_t n = std::min<std::uint64_t>(kBitmapChunk, totalBytes - offset);
    buffer.resize(n);
    if (!read(offset, buffer, error)) return false;
    std::uint64_t bit = offset * 8;
    std::size_t i = 0;
    while (i < n) {
      // Whole words of one kind go at once.
      if (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, buffer.data() + i, 8);
        // All-zero and all-one words look the same in either byte order, so no swap is needed;
        // mixed words go byte by byte.
        if (word == ~std::uint64_t{0} || word == 0) {
          // The last word may hold padding past totalBits, which must not count as free.
          if (word == 0) out.addFree(bit, std::min<std::uint64_t>(64, totalBits - bit));
          i += 8;
          bit += 64;
          continue;
        }
      }
      const std::uint8_t byte = buffer[i];
      for (int b = 7; b >= 0 && bit < totalBits; --b, ++bit)
        if (!(byte & (1u << b))) out.addFree(bit, 1);
      ++i;
    }
  }
  out.finish();
  return true;
}

}  // namespace voidscout
