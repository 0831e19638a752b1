#pragma once
// The block devices as sysfs shows them: the one reader behind the scan of
// the machine's disks and the map's fingerprint of them. What the scan
// decides from is read here, as the kernel wrote it, so the fingerprint
// can hash the same texts.

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace devmap {

// The first line of a sysfs attribute, blanks and line ends trimmed; "" when
// it cannot be read.
std::string ReadSysfsLine(const std::string& path);

// The sysfs folder of a block device by its number (a link).
std::string SysfsDeviceLink(dev_t dev);

// A number as sysfs writes it; 0 when there is none.
std::uint64_t SysfsNumber(const std::string& text);

// One partition of a disk. Attribute texts as read ("" when absent).
struct SysfsPartition {
  std::string name;       // "sda1"
  std::string sys;        // its sysfs folder
  std::string dev;        // "8:1"
  std::string partition;  // its number
  std::string start;      // first sector in the disk (512 bytes)
  std::string size;       // in 512-byte sectors
  std::string ro;         // "1" when read-only
  bool held = false;      // another device (dm, md) holds it

  dev_t Devno() const;
  int Number() const { return static_cast<int>(SysfsNumber(partition)); }
  std::uint64_t StartBytes() const { return SysfsNumber(start) * 512; }
  std::uint64_t Bytes() const { return SysfsNumber(size) * 512; }
};

// One whole disk with its partitions. Attribute texts as read ("" when
// absent).
struct SysfsDisk {
  std::string name;                        // "sda", "loop3", "nvme0n1"
  std::string sys;                         // its canonical sysfs folder
  std::string dev;                         // "8:0"
  std::string size;                        // in 512-byte sectors
  std::string ro;                          // "1" when read-only
  std::string removable;                   // "1" for removable media
  std::string diskseq;                     // the kernel's disk sequence number
  std::string hidden;                      // "1" for a disk the kernel hides
  std::string logicalBlockSize;            // queue/logical_block_size
  std::string writes;                      // writes completed (fifth field of stat)
  std::string loopBackingFile;             // loop devices only
  bool held = false;                       // another device (dm, md) holds it
  std::vector<SysfsPartition> partitions;  // by name

  // Any other attribute, read when asked ("device/model").
  std::string Attribute(const char* relative) const;
  bool IsLoop() const;
  dev_t Devno() const;
  std::uint64_t Bytes() const { return SysfsNumber(size) * 512; }
  std::uint64_t Sequence() const { return SysfsNumber(diskseq); }
  std::uint64_t WritesCompleted() const { return SysfsNumber(writes); }
  std::uint32_t BlockSize() const;  // 512 when sysfs names none
};

// The disks under `root` (a sysfs mount, "/sys" but in tests) by name.
std::vector<SysfsDisk> ReadSysfsDisks(const std::string& root = "/sys");

// The disk or one of its partitions is mounted (its device in `mounted`) or
// held by another device; its writes are then no sign of a new layout.
bool DiskInUse(const SysfsDisk& disk, const std::set<dev_t>& mounted);

}  // namespace devmap
