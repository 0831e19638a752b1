/*
 * Turns the mount table read by the device map into volumes and answers questions about paths on
 * them. Entries without a source are dropped first, then SelectVolumes removes pseudo file systems
 * and hidden mounts, and MountedVolumes also checks the mount points on disk. No list is cached:
 * each query reads the table again. IsMountPoint and MountHolding skip the volume filter, so they
 * see pseudo file systems too.
 */
#include "system/volumes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <set>

#include "devicemap/mounts.h"

namespace sys {
namespace {

MountEntry FromDeviceMap(const devmap::MountEntry& m) {
  MountEntry e;
  e.major = major(m.devno);
  e.minor = minor(m.devno);
  e.mount_point = m.mountPoint;
  e.fs_type = m.fsType;
  e.source = m.source;
  return e;
}

// The device map's mount lines that name a source; a line without one is
// no mount.
std::vector<devmap::MountEntry> WithSource(std::vector<devmap::MountEntry> mounts) {
  std::erase_if(mounts, [](const devmap::MountEntry& m) { return m.source.empty(); });
  return mounts;
}

std::vector<MountEntry> FromDeviceMap(const std::vector<devmap::MountEntry>& mounts) {
  std::vector<MountEntry> out;
  for (const auto& m : WithSource(mounts)) out.push_back(FromDeviceMap(m));
  return out;
}

std::vector<MountEntry> ReadMountEntries() {
  return FromDeviceMap(devmap::ReadMounts());
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
  return devmap::DecodeMountField(std::string(field));
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  return FromDeviceMap(devmap::ParseMountInfo(std::string(text)));
}

// The match is exact: "fuse.portal" is pseudo, while a fuse type that is not in the set counts as
// a volume.
bool IsPseudoFileSystem(std::string_view fs_type) {
  static const std::set<std::string_view> kPseudo = {
      "proc",        "sysfs",       "devtmpfs",       "devpts",   "tmpfs",
      "cgroup",      "cgroup2",     "securityfs",     "pstore",   "debugfs",
      "tracefs",     "configfs",    "fusectl",        "mqueue",   "hugetlbfs",
      "bpf",         "binfmt_misc", "autofs",         "efivarfs", "rpc_pipefs",
      "nsfs",        "ramfs",       "selinuxfs",      "nfsd",     "fuse.gvfsd-fuse",
      "fuse.portal", "fuse.lxcfs",  "overlay.pseudo", "sunrpc",   "devfs"};
  return kPseudo.count(fs_type) > 0;
}

// Given "/data" from sda1, "/" and "/data" from sdb1, the first "/data" is erased, the later one
// is appended, and the result is "/", then "/data" from sdb1. Pseudo entries are skipped before
// the erase, so one mounted over a volume does not remove it.
std::vector<MountEntry> SelectVolumes(const std::vector<MountEntry>& entries) {
  std::vector<MountEntry> out;
  for (const auto& e : entries) {
    if (IsPseudoFileSystem(e.fs_type)) continue;
    // A later mount on the same point hides the earlier one.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const MountEntry& o) { return o.mount_point == e.mount_point; }),
              out.end());
    out.push_back(e);
  }
  // A stable partition brings "/" forward without disturbing the mount order of the others.
  std::stable_partition(out.begin(), out.end(),
                        [](const MountEntry& e) { return e.mount_point == "/"; });
  return out;
}

std::vector<MountEntry> MountedVolumes() {
  auto volumes = SelectVolumes(ReadMountEntries());
  // Files bind-mounted into place (containers) are no volumes.
  std::erase_if(volumes, [](const MountEntry& e) {
    // A mount point that cannot be examined is dropped as well.
    struct stat st;
    return ::stat(e.mount_point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
  });
  return volumes;
}

int VolumeCount() {
  return static_cast<int>(MountedVolumes().size());
}

// The index refers to a list read during this call, so a mount or unmount since VolumeCount can
// shift it. The range check covers a list that has become shorter.
FolderItemPtr Volume(int index) {
  auto volumes = MountedVolumes();
  if (index < 0 || index >= static_cast<int>(volumes.size())) return nullptr;
  return FolderItem::FromPath(volumes[static_cast<size_t>(index)].mount_point);
}

// Paths are compared as text, so "/mnt/" does not match the mount point "/mnt".
bool IsMountPoint(const std::string& path) {
  if (path == "/") return true;
  for (const auto& e : ReadMountEntries())
    if (e.mount_point == path) return true;
  return false;
}

MountEntry MountHolding(const std::string& path) {
  // The list must stay in a local variable, because m points into it until the entry is converted.
  // When no mount is found, the result is an empty entry.
  const auto mounts = WithSource(devmap::ReadMounts());
  const devmap::MountEntry* m = devmap::MountOf(mounts, path);
  return m ? FromDeviceMap(*m) : MountEntry{};
}

std::int64_t VolumeSize(const std::string& path) {
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) return 0;
  // f_blocks counts units of f_frsize: 1000 blocks of 4096 bytes give 4096000. Widening both
  // factors first keeps the product in 64 bits.
  return static_cast<std::int64_t>(st.f_blocks) * static_cast<std::int64_t>(st.f_frsize);
}

std::int64_t VolumeFreeSize(const std::string& path) {
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) return 0;
  // f_bavail leaves out blocks reserved for privileged users, so size minus free can exceed the
  // space in use.
  return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

}  // namespace sys
