#pragma once
// HFS: the Master Directory Block at byte 1024 and the volume bitmap. A
// wrapper that embeds an HFS Plus volume is mapped through that volume.

#include <cstdint>
#include <string>

namespace voidscout {

class VolumeSource;
struct VolumeMap;

inline constexpr std::uint16_t kHfsSignature = 0x4244;  // "BD"

// mdb holds the 512 bytes at offset 1024.
bool MapHfsVolume(VolumeSource& source, const std::uint8_t* mdb, VolumeMap* map,
                  std::string* error);

}  // namespace voidscout
