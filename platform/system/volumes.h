#pragma once
// Mounted volumes, from /proc/self/mountinfo. Pseudo file systems (proc,
// sysfs, tmpfs, cgroups, ...) are left out. The order is stable: "/" first,
// then the others in mount order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/FolderItem.h"

namespace sys {

struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mount_point;  // decoded
  std::string fs_type;
  std::string source;  // decoded, e.g. /dev/sda1
};

// Decodes the octal escapes of mountinfo (\040 \011 \012 \134).
std::string DecodeMountField(std::string_view field);
// Parses mountinfo text; every line, pseudo file systems included.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
bool IsPseudoFileSystem(std::string_view fs_type);
// The volumes among entries: pseudo ones dropped, a mount point mounted
// over keeps only its last mount, "/" first.
std::vector<MountEntry> SelectVolumes(const std::vector<MountEntry>& entries);

std::vector<MountEntry> MountedVolumes();
int VolumeCount();
FolderItemPtr Volume(int index);  // 0-based; nil out of range

// True when path is "/" or the mount point of any mounted file system.
bool IsMountPoint(const std::string& path);
// The mount that holds path (the longest mount point that is a prefix).
MountEntry MountHolding(const std::string& path);

std::int64_t VolumeSize(const std::string& path);      // bytes, 0 on error
std::int64_t VolumeFreeSize(const std::string& path);  // bytes free to the user, 0 on error

}  // namespace sys
