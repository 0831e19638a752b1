/*
 * Checks and splits the disk names used by the device map, and finds the map's media by name,
 * device number or disk number. The name rules are strict, so a string that passes the check can
 * be cut at its slice mark without further tests. The pointers handed out point into the map's own
 * list and hold only while that list is unchanged.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "devicemap.h"
#include "devicemap_internal.h"
#include "sysfs_block.h"

namespace devmap {

namespace {

// Digits without a leading zero (a lone "0" is fine); returns the end.
size_t Number(const std::string& s, size_t at) {
  size_t i = at;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  // Six digits at most keep the value well inside an int.
  if (i == at || i - at > 6) return std::string::npos;
  if (s[at] == '0' && i - at > 1) return std::string::npos;
  return i;
}

}  // namespace

bool IsBsdName(const std::string& name) {
  if (name.compare(0, 4, "disk") != 0) return false;
  size_t i = Number(name, 4);
  if (i == std::string::npos) return false;
  if (i == name.size()) return true;
  if (name[i] != 's') return false;
  // For "disk2s1" the first number ends at 5, the slice number runs from 6 to 7, and 7 is the
  // size. A failed parse gives npos, which never equals the size.
  size_t j = Number(name, i + 1);
  return j == name.size();
}

std::string WholeDiskName(const std::string& name) {
  if (!IsBsdName(name)) return "";
  // Starting at 4 skips the "s" inside "disk" itself.
  size_t s = name.find('s', 4);
  return s == std::string::npos ? name : name.substr(0, s);
}

const Media* Map::Find(const std::string& bsdName) const {
  for (const Media& m : media)
    if (m.bsdName == bsdName) return &m;
  return nullptr;
}

const Media* Map::FindDevno(dev_t devno) const {
  if (devno == 0) return nullptr;
  for (const Media& m : media)
    if (m.backing == Backing::BlockDevice && m.devno == devno) return &m;
  // A loop device over the bytes of one volume of an attached image (how
  // such a volume is mounted) stands for that volume.
  const std::string sys = SysfsDeviceLink(devno);
  const std::string backing = ReadSysfsLine(sys + "/loop/backing_file");
  if (backing.empty()) return nullptr;
  struct stat st {};
  if (::stat(backing.c_str(), &st) != 0) return nullptr;
  const std::uint64_t offset = SysfsNumber(ReadSysfsLine(sys + "/loop/offset"));
  const std::uint64_t limit = SysfsNumber(ReadSysfsLine(sys + "/loop/sizelimit"));
  // A loop device with no size limit runs to the end of its file, so it names no single volume.
  if (limit == 0) return nullptr;
  for (const Media& m : media)
    if (m.backing == Backing::ImageFile && m.fileDev == st.st_dev && m.fileIno == st.st_ino &&
        m.offset == offset && m.length == limit)
      return &m;
  return nullptr;
}

std::vector<const Media*> Map::SlicesOf(int disk) const {
  std::vector<const Media*> out;
  for (const Media& m : media)
    if (m.disk == disk && !m.whole) out.push_back(&m);
  return out;
}

}  // namespace devmap
