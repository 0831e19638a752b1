#pragma once
// Partition tables and file systems, read with libblkid from a byte range of
// an open file or block device.

#include <cstdint>
#include <string>
#include <vector>

namespace devmap {

struct FsInfo {
  std::string type;     // "vfat", "hfsplus", "ntfs", ...
  std::string version;  // "FAT32", ...
  std::string uuid;
  std::string label;
};

struct PartInfo {
  int number = 0;
  std::uint64_t offset = 0;  // bytes from the start of the probed range
  std::uint64_t length = 0;
  std::string content;  // "DOS_FAT_32", "Linux", a type GUID, ...
  std::string partUuid;
};

struct ProbeResult {
  std::string table;  // "dos", "gpt", "mac", or "" when there is none
  std::vector<PartInfo> parts;
  FsInfo fs;  // the file system on the range itself, when there is no table
};

// Probes bytes [offset, offset + length) of fd. withParts: look for a
// partition table first.
ProbeResult ProbeRange(int fd, std::uint64_t offset, std::uint64_t length, bool withParts);
FsInfo ProbeFs(int fd, std::uint64_t offset, std::uint64_t length);

// Names used for the registry's "Content": the scheme of a table, the
// content of a file system that sits on a whole disk.
std::string SchemeContent(const std::string& table);
std::string FsContent(const FsInfo& fs);
// The content of a partition given its table and udev-style type
// ("0x0c" or a GUID, or an Apple type name).
std::string PartTypeContent(const std::string& table, const std::string& type);

// Printable ASCII only, without characters that the command parsers treat
// as syntax, without texts they search for, blanks collapsed, trimmed.
std::string CleanText(const std::string& text);

bool IsHfs(const std::string& fsType);

}  // namespace devmap
