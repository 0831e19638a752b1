#pragma once
// The block map of one volume: its allocation unit and its free extents.

#include <cstdint>
#include <string>
#include <vector>

#include "blankspace/blankspace.h"

namespace voidscout {

class VolumeSource;

struct VolumeMap {
  std::string kind;                 // "FAT12", "FAT16", "FAT32", "HFS", "HFS+", "HFSX"
  std::uint64_t blockSize = 0;      // allocation block (cluster) size in bytes
  std::uint64_t totalBlocks = 0;    // allocation blocks of the volume
  std::uint64_t embeddedStart = 0;  // 512-byte sector of a volume inside a wrapper, else 0
  // Free extents in 512-byte sectors from the start of the source, ascending,
  // adjacent blocks merged, all within the volume and the source.
  std::vector<blankspace::Extent> extents;
};

// Recognises the volume at the start of source and maps its free space.
// False, with a one-line reason in *error, when the volume is not one of the
// supported kinds, is damaged, or cannot be read (or a stop was requested).
bool MapVolume(VolumeSource& source, VolumeMap* map, std::string* error);

}  // namespace voidscout
