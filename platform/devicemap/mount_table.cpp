/*
 * Joins the kernel's mount list with the map to give lines for printing. Each mount is matched to
 * a media by device number, or else by its source node, and takes the media's name if one is
 * found. Fixture mounts follow after the real ones.
 */
#include "mount_table.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <sstream>

#include "candidates.h"

namespace devmap {

namespace {

// Compares whole items, so "ro" is not found in "errors=remount-ro".
bool HasOption(const std::string& options, const std::string& opt) {
  std::istringstream in(options);
  std::string o;
  while (std::getline(in, o, ','))
    if (o == opt) return true;
  return false;
}

// A decoded mount point may contain a line break, which would split one printed entry in two.
std::string Printable(const std::string& s) {
  std::string out;
  for (char c : s) out += (c == '\n' || c == '\r') ? '?' : c;
  return out;
}

}  // namespace

std::string MacFsType(const std::string& t) {
  if (t == "vfat" || t == "msdos" || t == "fat") return "msdos";
  if (t == "hfsplus" || t == "hfs") return "hfs";
  if (t == "ntfs" || t == "ntfs3") return "ntfs";
  return t;
}

std::vector<MountLine> MountTable(const Map& map) {
  std::vector<MountLine> out;
  for (const MountEntry& m : ReadMounts()) {
    MountLine line;
    // Major 0 marks numbers the kernel hands out to mounts without a block device of their own, so
    // these are not looked up.
    const Media* media = major(m.devno) != 0 ? map.FindDevno(m.devno) : nullptr;
    if (!media && !m.source.empty() && m.source[0] == '/') {
      struct stat st {};
      // stat follows links, so a source that is a link to a device node is matched by the node's
      // own number.
      if (::stat(m.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
        media = map.FindDevno(st.st_rdev);
    }
    // May be replaced below: "fuseblk" on a media probed as "vfat" is printed as "msdos".
    std::string type = m.fsType;
    if (media) {
      line.device = map.folder + media->bsdName;
      line.bsdName = media->bsdName;
      // A file system driven from user space names itself "fuseblk".
      if (type.rfind("fuse", 0) == 0 && !media->fsType.empty()) type = media->fsType;
    } else {
      line.device = Printable(m.source.empty() ? m.fsType : m.source);
    }
    line.mountPoint = Printable(m.mountPoint);
    line.type = MacFsType(type);
    if (major(m.devno) != 0 || media) line.flags.push_back("local");
    if (HasOption(m.options, "ro")) line.flags.push_back("read-only");
    if (HasOption(m.options, "nodev")) line.flags.push_back("nodev");
    if (HasOption(m.options, "nosuid")) line.flags.push_back("nosuid");
    if (HasOption(m.options, "noexec")) line.flags.push_back("noexec");
    out.push_back(line);
  }
  for (const FixtureMount& f : FixtureMounts()) {
    // A fixture mount whose media is not in the map is left out.
    if (!map.Find(f.bsdName)) continue;
    MountLine line;
    line.device = map.folder + f.bsdName;
    line.bsdName = f.bsdName;
    line.mountPoint = f.mountPoint;
    line.type = MacFsType(f.fsType);
    line.flags = {"local", "nodev", "nosuid"};
    out.push_back(line);
  }
  return out;
}

// The result points into `table` and is valid only while that is unchanged.
const MountLine* MountLineOf(const std::vector<MountLine>& table, const std::string& path) {
  return DeepestMount(table, path);
}

}  // namespace devmap
