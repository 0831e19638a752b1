// Holder stacks: which mapped disks a file system sits on, through
// partitions, device-mapper and md devices (sysfs slaves/) and loop devices
// (their backing files).

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <set>

#include "devicemap.h"
#include "devicemap_internal.h"
#include "mounts.h"
#include "sysfs_block.h"

namespace devmap {

namespace {

// Follows the link to the device's real sysfs directory, where a partition lies inside its disk's
// directory; Walk relies on that to find the parent. An empty result, as for a file system without
// a block device, ends the walk at once.
std::string SysOf(dev_t dev) {
  char buf[PATH_MAX];
  if (!::realpath(SysfsDeviceLink(dev).c_str(), buf)) return "";
  return buf;
}

void Walk(const std::string& sys, const Map& map, std::set<std::string>& out,
          std::set<std::string>& seen, int depth) {
  // seen is shared by all walks of one query, so a device reached by several routes is handled
  // once and a loop of holders ends; the depth limit bounds the recursion as well.
  if (sys.empty() || depth > 16 || !seen.insert(sys).second) return;
  std::string name = sys.substr(sys.rfind('/') + 1);
  std::string devText = ReadSysfsLine(sys + "/dev");
  if (devText.find(':') != std::string::npos) {
    if (const Media* m = map.FindDevno(ParseDevno(devText))) {
      out.insert(m->bsdName);
      // A hit on disk2s1 also records disk2, which is how IsPathOnDevice can answer for a whole
      // disk.
      out.insert(WholeDiskName(m->bsdName));
    }
  }
  // A partition: its disk too.
  if (::access((sys + "/partition").c_str(), F_OK) == 0)
    Walk(sys.substr(0, sys.rfind('/')), map, out, seen, depth + 1);
  // Stacked devices list what they are built on here: a dm-0 over sdb1 leads to sdb1, and from
  // there to sdb.
  if (DIR* d = ::opendir((sys + "/slaves").c_str())) {
    while (dirent* de = ::readdir(d)) {
      std::string s = de->d_name;
      if (s == "." || s == "..") continue;
      char buf[PATH_MAX];
      if (::realpath((sys + "/slaves/" + s).c_str(), buf)) Walk(buf, map, out, seen, depth + 1);
    }
    ::closedir(d);
  }
  std::string backing = ReadSysfsLine(sys + "/loop/backing_file");
  if (!backing.empty()) {
    struct stat st {};
    // st_dev is the device of the file system that holds the backing file, so the walk goes on
    // beneath the loop device.
    if (::stat(backing.c_str(), &st) == 0) Walk(SysOf(st.st_dev), map, out, seen, depth + 1);
  }
  (void)name;
}

}  // namespace

std::vector<std::string> HoldingDisks(const std::string& path) {
  char buf[PATH_MAX];
  // A path that cannot be resolved is used as given.
  std::string real = ::realpath(path.c_str(), buf) ? std::string(buf) : path;
  Map map = CurrentMap(nullptr);
  std::set<std::string> out, seen;
  struct stat st {};
  if (::stat(real.c_str(), &st) == 0) Walk(SysOf(st.st_dev), map, out, seen, 0);
  // File systems whose st_dev is not the block device (btrfs, overlay):
  // the mount's source node.
  std::vector<MountEntry> mounts = ReadMounts();
  if (const MountEntry* m = MountOf(mounts, real)) {
    Walk(SysOf(m->devno), map, out, seen, 0);
    struct stat src {};
    if (!m->source.empty() && m->source[0] == '/' && ::stat(m->source.c_str(), &src) == 0 &&
        S_ISBLK(src.st_mode))
      Walk(SysOf(src.st_rdev), map, out, seen, 0);
  }
  // WholeDiskName gives "" for anything that is not a BSD name.
  out.erase("");
  std::vector<std::string> v(out.begin(), out.end());
  return v;
}

// A slice matches only when the path's stack passes through that very slice; a whole disk matches
// through any of its slices.
bool IsPathOnDevice(const std::string& path, const std::string& bsdName) {
  if (!IsBsdName(bsdName)) return false;
  std::vector<std::string> holders = HoldingDisks(path);
  return std::find(holders.begin(), holders.end(), bsdName) != holders.end();
}

}  // namespace devmap
