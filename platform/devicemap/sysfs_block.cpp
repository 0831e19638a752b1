/*
 * Reads block devices from sysfs into plain records and leaves most values as the text the kernel
 * wrote; the small accessors turn that text into numbers only when asked. ReadSysfsDisks lists the
 * block folder, resolves each entry to its real folder, fills the disk's attributes and then its
 * partitions from folders inside it. An attribute that cannot be read becomes an empty string,
 * which counts as zero once parsed, so a device that disappears during the scan raises no error.
 * DiskInUse works on the finished records and a caller's set of mounted devices.
 */
#include "sysfs_block.h"

#include <dirent.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "devicemap_internal.h"

namespace devmap {

namespace {

// Names in a folder but "." and hidden ones, sorted.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* de = ::readdir(d))
      if (de->d_name[0] != '.') out.emplace_back(de->d_name);
    ::closedir(d);
  }
  // readdir gives no fixed order, so sorting keeps results the same between runs. The order is by
  // text, so "sda10" comes before "sda2"; callers that need partition order must sort by number.
  std::sort(out.begin(), out.end());
  return out;
}

bool HasEntries(const std::string& dir) {
  bool any = false;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* de = ::readdir(d))
      if (de->d_name[0] != '.') any = true;
    ::closedir(d);
  }
  return any;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return "";
  return buf;
}

// Fifth field of a block device's stat: writes completed.
std::string WritesField(const std::string& stat) {
  size_t pos = 0;
  // Runs of blanks count as one separator. For "100 2 800 30 45 9" the fields 0 to 3 are stepped
  // over and field 4, "45", is returned; a text with fewer than five fields gives "".
  for (int field = 0; field < 5; ++field) {
    pos = stat.find_first_not_of(' ', pos);
    if (pos == std::string::npos) return "";
    size_t end = stat.find(' ', pos);
    if (field == 4) return stat.substr(pos, end == std::string::npos ? end : end - pos);
    pos = end;
  }
  return "";
}

// A disk's partitions are the folders in its own named after it that say
// which partition they are.
std::vector<SysfsPartition> ReadPartitions(const SysfsDisk& disk) {
  std::vector<SysfsPartition> out;
  for (const std::string& name : Entries(disk.sys)) {
    // For "sda" this keeps "sda1" and drops "queue" or "holders". The check for a "partition"
    // attribute below then decides, since a matching name alone does not prove a partition.
    if (name.size() <= disk.name.size() || name.compare(0, disk.name.size(), disk.name) != 0)
      continue;
    const std::string sys = disk.sys + "/" + name;
    if (::access((sys + "/partition").c_str(), F_OK) != 0) continue;
    SysfsPartition p;
    p.name = name;
    p.sys = sys;
    p.dev = ReadSysfsLine(sys + "/dev");
    p.partition = ReadSysfsLine(sys + "/partition");
    p.start = ReadSysfsLine(sys + "/start");
    p.size = ReadSysfsLine(sys + "/size");
    p.ro = ReadSysfsLine(sys + "/ro");
    p.held = HasEntries(sys + "/holders");
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

std::string ReadSysfsLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  size_t start = line.find_first_not_of(' ');
  return start == std::string::npos ? "" : line.substr(start);
}

std::string SysfsDeviceLink(dev_t dev) {
  return "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
}

std::uint64_t SysfsNumber(const std::string& text) {
  return std::strtoull(text.c_str(), nullptr, 10);
}

dev_t SysfsPartition::Devno() const {
  return ParseDevno(dev);
}

std::string SysfsDisk::Attribute(const char* relative) const {
  return ReadSysfsLine(sys + "/" + relative);
}

bool SysfsDisk::IsLoop() const {
  return name.rfind("loop", 0) == 0;
}

dev_t SysfsDisk::Devno() const {
  return ParseDevno(dev);
}

std::uint32_t SysfsDisk::BlockSize() const {
  auto bytes = static_cast<std::uint32_t>(SysfsNumber(logicalBlockSize));
  return bytes ? bytes : 512;
}

std::vector<SysfsDisk> ReadSysfsDisks(const std::string& root) {
  std::vector<SysfsDisk> out;
  for (const std::string& name : Entries(root + "/block")) {
    SysfsDisk d;
    d.name = name;
    // The entry is a link; the resolved path names the buses the disk hangs on, which the scan
    // searches for "/usb". A link that no longer resolves gives "", and the disk is skipped.
    d.sys = RealPath(root + "/block/" + name);
    if (d.sys.empty()) continue;
    d.dev = d.Attribute("dev");
    d.size = d.Attribute("size");
    d.ro = d.Attribute("ro");
    d.removable = d.Attribute("removable");
    d.diskseq = d.Attribute("diskseq");
    d.hidden = d.Attribute("hidden");
    d.logicalBlockSize = d.Attribute("queue/logical_block_size");
    // A new file system or partition table means writes.
    d.writes = WritesField(d.Attribute("stat"));
    if (d.IsLoop()) d.loopBackingFile = d.Attribute("loop/backing_file");
    d.held = HasEntries(d.sys + "/holders");
    d.partitions = ReadPartitions(d);
    out.push_back(std::move(d));
  }
  return out;
}

bool DiskInUse(const SysfsDisk& disk, const std::set<dev_t>& mounted) {
  // One busy partition is enough: with only sda2 mounted, sda counts as in use, and the scan then
  // reuses its cached contents even though the write count has moved.
  bool inUse = mounted.count(disk.Devno()) || disk.held;
  for (const SysfsPartition& p : disk.partitions)
    inUse = inUse || mounted.count(p.Devno()) || p.held;
  return inUse;
}

}  // namespace devmap
