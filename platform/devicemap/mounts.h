#pragma once
// The mount table, from /proc/self/mountinfo, with its octal escapes decoded.

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace devmap {

struct MountEntry {
  dev_t devno = 0;         // major:minor of the mounted file system
  std::string root;        // root of the mount inside its file system
  std::string mountPoint;  // decoded
  std::string options;     // per-mount options ("rw,nosuid,nodev,relatime")
  std::string fsType;      // "vfat", "ext4", "fuseblk", ...
  std::string source;      // decoded ("/dev/sdb1", "tmpfs", ...)
  std::string superOptions;
};

std::vector<MountEntry> ReadMounts();
// The devices of the file systems mounted now.
std::set<dev_t> MountedDevices();
// Parses mountinfo text (for tests).
std::vector<MountEntry> ParseMountInfo(const std::string& text);
// "\040" -> blank, "\011" -> tab, "\012" -> line feed, "\134" -> backslash.
std::string DecodeMountField(const std::string& field);

// True when the file system mounted at `mountPoint` holds `path`.
bool MountPointHolds(const std::string& mountPoint, const std::string& path);

// Of `mounts` (anything with a `mountPoint`), the one whose mount point holds
// `path`: the longest such, the last mounted when several share it; nullptr
// when none.
template <class Mount>
const Mount* DeepestMount(const std::vector<Mount>& mounts, const std::string& path) {
  const Mount* best = nullptr;
  for (const Mount& m : mounts)
    if (MountPointHolds(m.mountPoint, path) &&
        (!best || m.mountPoint.size() >= best->mountPoint.size()))
      best = &m;
  return best;
}

// The mount whose mount point holds `path` (the longest such, the last
// mounted when several share it); nullptr when none.
const MountEntry* MountOf(const std::vector<MountEntry>& mounts, const std::string& path);

}  // namespace devmap
