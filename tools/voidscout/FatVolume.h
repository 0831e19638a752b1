#pragma once
// FAT12, FAT16 and FAT32: the boot sector's parameter block and the free
// clusters of the file allocation table.

#include <cstdint>
#include <string>

namespace voidscout {

class VolumeSource;
struct VolumeMap;

// True when the first sector is a boot sector with a BIOS parameter block:
// it starts with a jump instruction, or its parameter block is plausible.
bool LooksLikeFatBootSector(const std::uint8_t* sector);

// boot holds the source's first 512 bytes.
bool MapFatVolume(VolumeSource& source, const std::uint8_t* boot, VolumeMap* map,
                  std::string* error);

}  // namespace voidscout
