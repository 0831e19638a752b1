/*
 * Recognizes a FAT boot sector and turns the volume's allocation table into free extents.
 * MapFatVolume first checks the parameter block step by step, each check making the arithmetic
 * after it valid, and derives the layout and the FAT width from it. Only then does it reset the
 * map and read the table in chunks, passing each zero entry to a FreeExtentBuilder that merges
 * neighbours and converts clusters to 512-byte sectors. A false return comes with a text in error;
 * once the map has been reset, it may also leave part of the extents there.
 */
#include "FatVolume.h"

#include <cstring>
#include <vector>

#include "FreeExtentBuilder.h"
#include "StopFlag.h"
#include "VolumeMap.h"
#include "VolumeSource.h"
#include "byteorder/byte_order.h"

namespace voidscout {
namespace {

// FAT entries read at a time (even, so that FAT12 chunks start on a byte).
constexpr std::uint64_t kEntriesPerChunk = 1 << 18;

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

// Rounds down for FAT12, where an entry takes 1.5 bytes: entry 3 starts at bit 36, so its byte is
// 4 and EntryAt sorts out the half.
std::uint64_t EntryByteOffset(int bits, std::uint64_t entry) {
  return entry * bits / 8;
}

// base is the table offset of the byte fat points to, so entry keeps its number in the whole table
// while only a chunk is in memory.
std::uint32_t EntryAt(int bits, const std::uint8_t* fat, std::uint64_t entry, std::uint64_t base) {
  const std::uint64_t at = EntryByteOffset(bits, entry) - base;
  switch (bits) {
    case 12: {
      const std::uint16_t v = byteorder::Le16(fat + at);
      // Two FAT12 entries share three bytes. The even one is the low 12 bits of its word; the odd
      // one starts in the middle of a byte and is the high 12.
      return (entry & 1) ? v >> 4 : v & 0x0FFF;
    }
    case 16:
      return byteorder::Le16(fat + at);
    default:
      // The top four bits of a FAT32 entry are reserved. Left in, they could make a free cluster
      // look used.
      return byteorder::Le32(fat + at) & 0x0FFFFFFF;
  }
}

}  // namespace

bool LooksLikeFatBootSector(const std::uint8_t* sector) {
  // The jump byte alone is enough here; MapFatVolume checks the fields themselves.
  if (sector[0] == 0xEB || sector[0] == 0xE9) return true;
  // Some formatters leave out the jump; a sound parameter block still tells.
  const std::uint32_t bytesPerSector = byteorder::Le16(sector + 11), sectorsPerCluster = sector[13];
  const std::uint32_t fats = sector[16], media = sector[21];
  return sector[510] == 0x55 && sector[511] == 0xAA &&
         (bytesPerSector == 512 || bytesPerSector == 1024 || bytesPerSector == 2048 ||
          bytesPerSector == 4096) &&
         sectorsPerCluster != 0 && (sectorsPerCluster & (sectorsPerCluster - 1)) == 0 &&
         byteorder::Le16(sector + 14) != 0 && fats >= 1 && fats <= 4 &&
         (media == 0xF0 || media >= 0xF8);
}

bool MapFatVolume(VolumeSource& source, const std::uint8_t* boot, VolumeMap* map,
                  std::string* error) {
  // These formats also begin with a jump, so LooksLikeFatBootSector accepts them. They are told
  // apart by name before their bytes are read as FAT fields.
  if (std::memcmp(boot + 3, "NTFS    ", 8) == 0)
    return Fail(error, "unsupported volume format (NTFS)");
  if (std::memcmp(boot + 3, "EXFAT   ", 8) == 0)
    return Fail(error, "unsupported volume format (exFAT)");

  const std::uint32_t bytesPerSector = byteorder::Le16(boot + 11);
  const std::uint32_t sectorsPerCluster = boot[13];
  const std::uint32_t reserved = byteorder::Le16(boot + 14);
  const std::uint32_t fatCount = boot[16];
  const std::uint32_t rootEntries = byteorder::Le16(boot + 17);
  const std::uint32_t totalSectors16 = byteorder::Le16(boot + 19);
  const std::uint32_t fatSize16 = byteorder::Le16(boot + 22);
  const std::uint32_t totalSectors32 = byteorder::Le32(boot + 32);

  const std::string bad = "damaged FAT boot sector: ";
  if (bytesPerSector != 512 && bytesPerSector != 1024 && bytesPerSector != 2048 &&
      bytesPerSector != 4096)
    return Fail(error, bad + "bytes per sector " + std::to_string(bytesPerSector) +
                           " is not 512, 1024, 2048 or 4096");
  if (sectorsPerCluster == 0 || (sectorsPerCluster & (sectorsPerCluster - 1)) != 0)
    return Fail(error, bad + "sectors per cluster " + std::to_string(sectorsPerCluster) +
                           " is not a power of two");
  if (reserved == 0) return Fail(error, bad + "no reserved sectors");
  if (fatCount == 0) return Fail(error, bad + "no FATs");

  // FAT32 leaves the 16-bit size at zero and keeps a 32-bit one at byte 36. On FAT12 and FAT16
  // those bytes hold other fields, so they are read only in this case.
  const bool fat32Layout = fatSize16 == 0;
  std::uint32_t fatSize = fatSize16;
  std::uint32_t extFlags = 0;
  if (fat32Layout) {
    fatSize = byteorder::Le32(boot + 36);
    extFlags = byteorder::Le16(boot + 40);
  }
  if (fatSize == 0) return Fail(error, bad + "FAT size is 0");
  const std::uint64_t totalSectors = totalSectors16 ? totalSectors16 : totalSectors32;
  if (totalSectors == 0) return Fail(error, bad + "total sector count is 0");

  // Root entries take 32 bytes each, rounded up to whole sectors: 512 entries are 16384 bytes, or
  // 32 sectors of 512. A count of 0 adds nothing.
  const std::uint64_t rootDirSectors =
      (std::uint64_t{rootEntries} * 32 + bytesPerSector - 1) / bytesPerSector;
  const std::uint64_t dataStart =
      std::uint64_t{reserved} + std::uint64_t{fatCount} * fatSize + rootDirSectors;
  // Also keeps the subtraction below from wrapping.
  if (dataStart >= totalSectors)
    return Fail(error, bad + "the data area starts at sector " + std::to_string(dataStart) +
                           ", past the volume's " + std::to_string(totalSectors) + " sectors");
  const std::uint64_t clusters = (totalSectors - dataStart) / sectorsPerCluster;
  if (clusters == 0) return Fail(error, bad + "the volume has no clusters");

  int bits = 32;
  if (!fat32Layout) {
    // The cluster count alone decides between FAT12 and FAT16: 4084 clusters are FAT12, 4085 are
    // FAT16.
    bits = clusters < 4085 ? 12 : 16;
    if (clusters > 65524)
      return Fail(error, bad + std::to_string(clusters) + " clusters do not fit a 16-bit FAT");
  } else if (clusters > 0x0FFFFFF5) {
    return Fail(error, bad + std::to_string(clusters) + " clusters do not fit a 32-bit FAT");
  }

  const std::uint64_t fatBytes = std::uint64_t{fatSize} * bytesPerSector;
  // Clusters are numbered from 2, and the table has entries for 0 and 1 as well. 100 clusters on
  // FAT12 need 102 * 12 = 1224 bits, or 153 bytes.
  const std::uint64_t entries = clusters + 2;
  const std::uint64_t neededBytes = (entries * bits + 7) / 8;
  if (neededBytes > fatBytes)
    return Fail(error, bad + "a FAT of " + std::to_string(fatSize) + " sectors cannot hold " +
                           std::to_string(clusters) + " clusters");

  std::uint32_t activeFat = 0;
  if (bits == 32 && (extFlags & 0x80)) {  // mirroring off: one FAT is current
    activeFat = extFlags & 0x0F;
    if (activeFat >= fatCount)
      return Fail(error, bad + "the active FAT " + std::to_string(activeFat) + " does not exist");
  }
  const std::uint64_t fatOffset =
      (std::uint64_t{reserved} + std::uint64_t{activeFat} * fatSize) * bytesPerSector;
  // Only the part of the table in use has to be present, so a volume cut off later, in its data
  // area, can still be mapped.
  if (!RangeWithin(fatOffset, neededBytes, source.size()))
    return Fail(error, "the FAT lies past the end of the source (truncated volume)");

  map->kind = "FAT" + std::to_string(bits);
  map->blockSize = std::uint64_t{sectorsPerCluster} * bytesPerSector;
  map->totalBlocks = clusters;
  map->embeddedStart = 0;
  map->extents.clear();

  // Extents count 512-byte sectors whatever the volume's own size; 4096-byte sectors make this 8.
  const std::uint64_t unit = bytesPerSector / 512;
  std::uint64_t volumeBytes = totalSectors * bytesPerSector;
  // In a cut-off source, free clusters past its end are not reported.
  if (volumeBytes > source.size()) volumeBytes = source.size();
  // Cluster 2 is block 0 of the builder.
  FreeExtentBuilder builder(&map->extents, dataStart * unit, sectorsPerCluster * unit,
                            volumeBytes / 512);

  std::vector<std::uint8_t> buffer;
  for (std::uint64_t first = 2; first < entries; first += kEntriesPerChunk) {
    if (StopRequested()) return Fail(error, "stopped");
    const std::uint64_t last = std::min(entries, first + kEntriesPerChunk);  // exclusive
    // first is 2 plus a multiple of an even chunk size, so it stays even and a FAT12 chunk starts
    // on a whole byte: 2 * 12 / 8 = 3.
    const std::uint64_t begin = EntryByteOffset(bits, first);
    const std::uint64_t end = (last * bits + 7) / 8;
    buffer.resize(end - begin + 1);  // one spare byte for the last FAT12 entry's word
    buffer.back() = 0;
    if (!source.read(fatOffset + begin, std::span(buffer.data(), end - begin), error)) return false;
    for (std::uint64_t e = first; e < last; ++e)
      if (EntryAt(bits, buffer.data(), e, begin) == 0) builder.addFree(e - 2, 1);
  }
  builder.finish();
  return true;
}

}  // namespace voidscout
