// diskutil info <device>: what the map knows about one disk or slice.

#include <cstdio>
#include <string>

#include "command_args.h"
#include "devicemap/devicemap.h"
#include "devicemap/mount_table.h"

namespace {

// The "File System" text of a volume, from its libblkid type.
std::string FileSystemText(const devmap::Media& m) {
  // Types not named below pass through unchanged; an empty result makes Info leave out the line.
  const std::string& t = m.fsType;
  if (t.empty()) return "";
  // A version of "FAT32" gives "MS-DOS FAT32"; without one the text is "MS-DOS FAT".
  if (t == "vfat") return "MS-DOS " + (m.fsVersion.empty() ? std::string("FAT") : m.fsVersion);
  if (t == "hfsplus") return "HFS+";
  if (t == "hfs") return "HFS";
  if (t == "ntfs") return "NTFS";
  if (t == "exfat") return "ExFAT";
  return t;
}

// Pads so that values start at column 32: "Whole" takes 9 characters with indent and colon, so 23
// blanks follow. An empty value leaves the key without trailing blanks.
void Line(std::string& out, const char* key, const std::string& value) {
  std::string line = std::string("   ") + key + ":";
  if (!value.empty()) {
    while (line.size() < 32) line += ' ';
    line += value;
  }
  out += line + "\n";
}

// Collects the whole report before writing it, so an unknown disk yields only the message on
// standard error and exit code 1.
int Info(const std::string& arg) {
  std::string error;
  devmap::Map map = devmap::CurrentMap(&error);
  std::string name = devmap::DeviceArgument(arg, map.folder);
  const devmap::Media* m = name.empty() ? nullptr : map.Find(name);
  if (!m) {
    std::fprintf(stderr, "Could not find disk: %s\n", arg.c_str());
    return 1;
  }
  std::vector<devmap::MountLine> mounts = devmap::MountTable(map);
  // Points into mounts, which has to stay alive and unchanged until the report is built.
  const devmap::MountLine* mounted = nullptr;
  // A volume mounted at several places is reported with its first entry in the table.
  for (const auto& l : mounts)
    if (l.bsdName == m->bsdName && !mounted) mounted = &l;
  std::string out;
  Line(out, "Device Identifier", m->bsdName);
  Line(out, "Device Node", map.folder + m->bsdName);
  Line(out, "Whole", m->whole ? "Yes" : "No");
  Line(out, "Part of Whole", devmap::WholeDiskName(m->bsdName));
  // Cuts the last six characters off the object name. For a name shorter than six the unsigned
  // subtraction wraps to a huge count, and substr keeps the name whole.
  Line(out, "Device / Media Name", m->objectName.substr(0, m->objectName.size() - 6));
  out += "\n";
  Line(out, "Volume Name", m->fsLabel);
  Line(out, "Mounted", mounted ? "Yes" : "No");
  if (mounted) Line(out, "Mount Point", mounted->mountPoint);
  out += "\n";
  Line(out, "Content (IOContent)", m->content);
  std::string fs = FileSystemText(*m);
  if (!fs.empty()) Line(out, "File System", fs);
  out += "\n";
  Line(out, "Disk Size", std::to_string(m->size) + " Bytes");
  Line(out, "Device Block Size", std::to_string(m->blockSize) + " Bytes");
  out += "\n";
  Line(out, "Read-Only Media", m->writable ? "No" : "Yes");
  Line(out, "Removable Media", m->removable ? "Removable" : "Fixed");
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "info") return Info(argv[2]);
  // One line per disk or slice in map order, separated by tabs: device path, content, size in
  // bytes.
  if (argc == 2 && std::string(argv[1]) == "list") {
    devmap::Map map = devmap::CurrentMap(nullptr);
    for (const auto& m : map.media)
      std::printf("%s%s\t%s\t%llu\n", map.folder.c_str(), m.bsdName.c_str(), m.content.c_str(),
                  static_cast<unsigned long long>(m.size));
    return 0;
  }
  std::fprintf(stderr, "usage: diskutil info <device>\n       diskutil list\n");
  return 1;
}
