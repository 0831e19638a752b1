/*
 * Recognises a volume from its first 1536 bytes and passes it to the FAT, HFS or HFS Plus mapper.
 * FAT is tried first, then the signature at byte 1024; if neither matches, the same bytes are used
 * to choose a helpful error.
 */
#include "VolumeMap.h"

#include <algorithm>
#include <cstring>

#include "FatVolume.h"
#include "HfsPlusVolume.h"
#include "HfsVolume.h"
#include "VolumeSource.h"
#include "byteorder/byte_order.h"

namespace voidscout {

bool MapVolume(VolumeSource& source, VolumeMap* map, std::string* error) {
  const std::uint64_t size = source.size();
  if (size < 512) {
    *error = "the source is too small to hold a volume (" + std::to_string(size) + " bytes)";
    return false;
  }
  // Zero-filled, so tests on bytes beyond a short source see zeros instead of stale stack data.
  std::uint8_t head[1536] = {};
  const std::size_t headBytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1536));
  if (!source.read(0, std::span(head, headBytes), error)) return false;

  if (LooksLikeFatBootSector(head)) return MapFatVolume(source, head, map, error);
  if (headBytes >= 1024 + 2) {
    const std::uint16_t signature = byteorder::Be16(head + 1024);
    if (signature == kHfsSignature) {
      if (headBytes < 1024 + 162) {
        *error = "the source ends inside the HFS master directory block";
        return false;
      }
      return MapHfsVolume(source, head + 1024, map, error);
    }
    if (signature == kHfsPlusSignature || signature == kHfsxSignature)
      return MapHfsPlusVolume(source, 0, map, error);
  }
  // Tested before the boot record signature, because a GPT disk normally carries a protective boot
  // record with 0x55 0xAA as well.
  if (headBytes >= 1024 && std::memcmp(head + 512, "EFI PART", 8) == 0) {
    *error = "the source is a partitioned disk (GPT), not a volume";
  } else if (head[510] == 0x55 && head[511] == 0xAA) {
    *error =
        "no FAT, HFS or HFS Plus volume found (the first sector is a boot record "
        "without a FAT parameter block)";
  } else {
    *error = "no FAT, HFS or HFS Plus volume found";
  }
  return false;
}

}  // namespace voidscout
