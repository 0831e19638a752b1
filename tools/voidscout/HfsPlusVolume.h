#pragma once
// HFS Plus and HFSX: the volume header at byte 1024 and the allocation file,
// found through its fork extents and, where it continues past them, the
// extents overflow file.

#include <cstdint>
#include <string>

namespace voidscout {

class VolumeSource;
struct VolumeMap;

inline constexpr std::uint16_t kHfsPlusSignature = 0x482B;  // "H+"
inline constexpr std::uint16_t kHfsxSignature = 0x4858;     // "HX"

// volume starts at the HFS Plus volume's byte 0; its extents are reported
// from sector firstSector of the source (the wrapper offset, or 0).
bool MapHfsPlusVolume(VolumeSource& volume, std::uint64_t firstSector, VolumeMap* map,
                      std::string* error);

}  // namespace voidscout
