#pragma once
// The mount table as the system commands print it: mapped devices under
// their device-folder names, file-system types in the names the rest of the
// system expects ("msdos", "hfs", "ntfs", else the Linux name).

#include <string>
#include <vector>

#include "devicemap.h"
#include "mounts.h"

namespace devmap {

struct MountLine {
  std::string device;              // "<folder>disk2s1", or the mount's own source
  std::string bsdName;             // "" when not mapped
  std::string mountPoint;          // decoded
  std::string type;                // "msdos", "hfs", "ntfs", "ext4", ...
  std::vector<std::string> flags;  // "local", "read-only", "nodev", "nosuid", "noexec"
};

std::vector<MountLine> MountTable(const Map& map);
// The mount line of the file system holding `path`; nullptr when none.
const MountLine* MountLineOf(const std::vector<MountLine>& table, const std::string& path);
std::string MacFsType(const std::string& linuxType);

}  // namespace devmap
