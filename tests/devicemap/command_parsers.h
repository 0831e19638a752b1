#pragma once
// The readers of the system commands' output, written the way the
// application reads it: the same command lines, the same splits and tests.
// Shell output has carriage returns as line ends.

#include <map>
#include <string>
#include <vector>

namespace devmaptest {

using Props = std::map<std::string, std::string>;

int CountFields(const std::string& text, const std::string& sep);
// The fields of a text split on sep (ignoring case), empty ones included.
std::vector<std::string> Fields(const std::string& text, const std::string& sep);
std::string NthField(const std::string& text, const std::string& sep, int n);

// "ls <folder>disk*" read as the drive-list build reads it: device names.
std::vector<std::string> DeviceListing(const std::string& folder);
// "ls <folder>rdisk*" counted as the poller counts it.
int RawDeviceCount(const std::string& folder);
// "mount" counted as the poller counts it.
int MountLineCount();

// The registry query and its normalisation into blocks, keyed by device
// name; values as stored in drive records ("IOMediaIcon" cut to its name).
std::map<std::string, Props> RegistryRecords();
// The media-type query's hit text.
std::string MediaTypeHits(const std::string& mediatype);

// Name of a whole disk's media object; the drive title is it less 6 bytes.
std::string IORegName(const std::string& device);
std::string IORegSerial(const std::string& title);
// "applehfs", "msdos", "ntfs" or "".
std::string VolumeFormat(const std::string& device);
// The first "Leaf" line of the leaf test, and the content hint.
std::string LeafLine(const std::string& device);
std::string ContentHint(const std::string& device);

// The mount point that the mount table names for a device key
// ("<folder>disk2s1"); "" when no line contains the key.
std::string MountPointFor(const std::string& mountOutput, const std::string& key);
struct DfUsage {
  std::string used, available, percentage, filesystem;
  bool ok = false;
};
// "df <escaped mount point>/" read as the completion walk reads it.
DfUsage VolumeUsage(const std::string& mountPoint);
// "ls <folder><name>" presence test: false when the output holds "ls:".
bool Present(const std::string& folder, const std::string& name);

}  // namespace devmaptest
