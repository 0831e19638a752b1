#pragma once
// The device map: BSD-style names (diskN, diskNsM) over the machine's block
// devices and attached disk images, and the device folder that stands in for
// "/dev/" wherever such a name is pasted into a command line or opened.
//
// The folder holds, per mapped media, the entries diskN/rdiskN (or
// diskNsM/rdiskNsM); the map's own files (lock, name assignments, attached
// images, the current snapshot) live in its parent folder, beside it.
//
// Fixture mode (test builds only): when GLM_DEVMAP_FIXTURE names a file, the machine's
// devices are replaced by fake disks backed by image files, one line each:
//   disk <N> <image> [model="..."] [serial=...] [removable|usb|optical]
//                    [readonly] [blocksize=<bytes>]
//   mount <diskNsM> <mount point> [type]
// Paths are relative to the fixture file's folder; slices come from the
// image's partition table. Attached images work as usual beside them.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devmap {

// The device folder, with its trailing "/" (e.g.
// "/run/user/1000/Brambletide/dev/"). One constant for every place where a
// shell or a tool reads "/dev/" + BSD name. Created on first use (mode 0700,
// owned by the user); its path holds only [A-Za-z0-9/._-] and no "//".
// Empty when no private folder could be made.
std::string DeviceFolder();

// The folder holding the map's files: the device folder's parent, with "/".
std::string MapFolder();

// Brings the map and the device folder up to date with the attached devices
// (under the map's lock). Cheap; never throws. The shell layer calls it
// before every synchronous command, the udev monitor on every event.
void RefreshDeviceFolder();

enum class Backing {
  BlockDevice,  // a Linux block device node (sdb, sdb1, loop0p1, dm-0, ...)
  ImageFile,    // a byte range of a regular file: (backingFile, offset, length)
};

// One mapped media object: a whole disk or one of its slices.
struct Media {
  std::string bsdName;  // "disk2", "disk2s1"
  int disk = -1;        // N
  int slice = 0;        // M; 0 for a whole disk
  bool whole = true;
  bool leaf = true;               // no child media
  std::string objectName;         // registry object name, e.g. "Acme Stick (sdb) Media"
  std::string model;              // vendor and model, printable ASCII
  std::string serial;             // printable ASCII, may be empty
  std::uint64_t size = 0;         // bytes
  std::uint32_t blockSize = 512;  // logical block size
  bool writable = true;
  bool removable = false;
  bool ejectable = false;
  bool optical = false;
  bool internal = false;
  bool image = false;       // an attached disk image (whole disk or slice)
  std::string content;      // "FDisk_partition_scheme", "DOS_FAT_32", GUID, ...
  std::string contentHint;  // as content
  std::string uuid;         // only for HFS/HFS+ volumes
  std::string fsType;       // libblkid TYPE: "vfat", "hfsplus", "ntfs", "ext4", ...
  std::string fsVersion;    // libblkid VERSION: "FAT32", "FAT16", ...
  std::string fsLabel;
  std::string fsUuid;  // any file system's UUID (for by-uuid sources)
  std::string icon;    // "Removable.icns", "Internal.icns", "CD.icns", "External.icns"
  Backing backing = Backing::BlockDevice;
  std::string node;            // Linux node, e.g. "/dev/sdb1" (BlockDevice)
  std::string linuxName;       // "sdb1"
  dev_t devno = 0;             // BlockDevice
  std::uint64_t diskseq = 0;   // the whole disk's diskseq (BlockDevice)
  std::uint64_t probedAt = 0;  // the disk's write count when its contents were read
  std::string backingFile;     // ImageFile: absolute path of the file
  dev_t fileDev = 0;           // ImageFile: st_dev / st_ino of the file
  ino_t fileIno = 0;
  std::uint64_t offset = 0;  // ImageFile: byte range in the file
  std::uint64_t length = 0;
};

// A snapshot of the map, whole disks in numeric order, each before its slices.
struct Map {
  std::string folder;  // the device folder it belongs to, with "/"
  std::vector<Media> media;

  // Exact (case-sensitive) BSD name; nullptr when not mapped.
  const Media* Find(const std::string& bsdName) const;
  // The block device's media; a loop device over the bytes of one volume of
  // an attached image gives that volume.
  const Media* FindDevno(dev_t devno) const;
  // The slices of disk N, in order.
  std::vector<const Media*> SlicesOf(int disk) const;
};

// Refreshes (as RefreshDeviceFolder) and returns the current map. On failure
// returns an empty map and sets *error.
Map CurrentMap(std::string* error = nullptr);

// Reads the last snapshot written beside `folder` (a device folder path with
// "/"), without refreshing. Used by tools handed a source path.
std::optional<Map> LoadMap(const std::string& folder, std::string* error);

// "disk" + digits, optionally followed by "s" + digits (no leading zeros).
bool IsBsdName(const std::string& name);
// "disk2s1" -> "disk2"; "" when not a BSD name.
std::string WholeDiskName(const std::string& name);

// Attaching and detaching disk images.
struct AttachOptions {
  bool viaLoop = false;  // root only: attach through a loop device (partition scan on)
};
// Attaches the image at `path` (must be a regular file of at least 1 MiB, not
// a compressed image). Returns the BSD names of the new whole disk and its
// slices (an image already attached returns its present names).
std::optional<std::vector<std::string>> AttachImage(const std::string& path,
                                                    const AttachOptions& options,
                                                    std::string* error);
// Detaches the image attached as whole disk `bsdName` (or one of its slices).
bool DetachImage(const std::string& bsdName, std::string* error);

// Mounting the volumes of an attached image read-only, so that they can be
// used like any mounted volume.
struct VolumeMount {
  std::string bsdName;
  std::string mountPoint;  // where it is mounted; "" when it is not
  std::string reason;      // why not, in words for a user (no command names)
};
// For every volume among `names` (an attached image's BSD names) whose file
// system is one of `fsTypes` (libblkid types), mounts it read-only unless it
// is mounted already: as root by the kernel, through a read-only loop device
// over the volume's bytes, under /media/root/; otherwise through the desktop's
// disk service when one is running. Other volumes are not listed.
std::vector<VolumeMount> MountImageVolumes(const std::vector<std::string>& names,
                                           const std::vector<std::string>& fsTypes = {"vfat", "hfs",
                                                                                      "hfsplus"});
// Unmounts the mounted volumes of the attached image `bsdName` belongs to
// (before it is detached). False, with *error, when one stays mounted.
bool UnmountImageVolumes(const std::string& bsdName, std::string* error);

// Holder stacks: the BSD names of every mapped disk and slice that the file
// system holding `path` sits on (through partitions, dm-*, md* and loop
// backing files), sorted. Empty when none.
std::vector<std::string> HoldingDisks(const std::string& path);
// True when `path` lies on the mapped device `bsdName` (a whole disk counts
// any of its slices; LUKS, LVM and md volumes count as the disks under them).
bool IsPathOnDevice(const std::string& path, const std::string& bsdName);

}  // namespace devmap
