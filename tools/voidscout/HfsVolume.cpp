/*
 * Maps an HFS volume from its master directory block in one of two ways. If the block names an
 * embedded HFS Plus volume, that extent is wrapped in a window and handed to MapHfsPlusVolume, and
 * the wrapper's own bitmap is never read. Otherwise the header fields of the map are filled in and
 * the volume bitmap is scanned through a FreeExtentBuilder that targets the map's extents. The
 * geometry checks come first because both paths divide by and multiply with these fields.
 */
#include "HfsVolume.h"

#include "BitmapScan.h"
#include "FreeExtentBuilder.h"
#include "HfsPlusVolume.h"
#include "VolumeMap.h"
#include "VolumeSource.h"
#include "byteorder/byte_order.h"

namespace voidscout {
namespace {

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

}  // namespace

bool MapHfsVolume(VolumeSource& source, const std::uint8_t* mdb, VolumeMap* map,
                  std::string* error) {
  const std::uint64_t bitmapStart = byteorder::Be16(mdb + 14);  // drVBMSt, 512-byte sectors
  const std::uint64_t blockCount = byteorder::Be16(mdb + 18);   // drNmAlBlks
  const std::uint64_t blockSize = byteorder::Be32(mdb + 20);    // drAlBlkSiz
  const std::uint64_t firstBlock = byteorder::Be16(mdb + 28);   // drAlBlSt, 512-byte sectors
  const std::uint16_t embedSignature = byteorder::Be16(mdb + 124);
  const std::uint64_t embedStart = byteorder::Be16(mdb + 126);
  const std::uint64_t embedCount = byteorder::Be16(mdb + 128);

  const std::string bad = "damaged HFS master directory block: ";
  // Whole sectors per block are required because the code below uses blockSize / 512 as an exact
  // factor.
  if (blockSize == 0 || blockSize % 512 != 0)
    return Fail(error, bad + "allocation block size " + std::to_string(blockSize) +
                           " is not a multiple of 512");
  if (blockCount == 0) return Fail(error, bad + "the volume has no allocation blocks");

  if (embedSignature == kHfsPlusSignature || embedSignature == kHfsxSignature) {
    // The fields are widened to 64 bits, so the sum cannot wrap. With 100 blocks, start 10 and
    // count 90 pass, while start 11 and count 90 fail.
    if (embedCount == 0 || embedStart + embedCount > blockCount)
      return Fail(error, bad + "the embedded volume's extent lies outside the wrapper");
    // With firstBlock 16, 4096-byte blocks and embedStart 10, this gives 16 + 10 * 8 = sector 96.
    const std::uint64_t offsetSectors = firstBlock + embedStart * (blockSize / 512);
    WindowVolumeSource embedded(source, offsetSectors * 512, embedCount * blockSize);
    if (!MapHfsPlusVolume(embedded, offsetSectors, map, error)) {
      *error = "embedded volume: " + *error;
      return false;
    }
    map->embeddedStart = offsetSectors;
    return true;
  }

  // One bit per block, rounded up: 9 blocks need 2 bytes.
  const std::uint64_t bitmapBytes = (blockCount + 7) / 8;
  if (bitmapStart < 3) return Fail(error, bad + "the volume bitmap would overlap the boot blocks");
  if (!RangeWithin(bitmapStart * 512, bitmapBytes, source.size()))
    return Fail(error, "the volume bitmap lies past the end of the source (truncated volume)");

  map->kind = "HFS";
  map->blockSize = blockSize;
  map->totalBlocks = blockCount;
  map->embeddedStart = 0;
  map->extents.clear();
  // At most 65535 blocks of under 4 GiB each, so this cannot overflow. A source shorter than the
  // volume lowers the end, which keeps extents inside the source.
  std::uint64_t end = firstBlock * 512 + blockCount * blockSize;
  if (end > source.size()) end = source.size();
  FreeExtentBuilder builder(&map->extents, firstBlock, blockSize / 512, end / 512);
  return ScanBitmap(
      blockCount,
      [&](std::uint64_t offset, std::span<std::uint8_t> out, std::string* err) {
        // The scan's offsets count from the start of the bitmap, so its position in the source is
        // added here.
        return source.read(bitmapStart * 512 + offset, out, err);
      },
      builder, error);
}

}  // namespace voidscout
