// disktool -g <device>: the encoding of an HFS volume.
// disktool -m <device>: accepted and does nothing; the system mounts
// removable media itself, and mounting every disk as root could write to a
// disk that is being recovered.

#include <cstdio>
#include <string>

#include "command_args.h"
#include "devicemap/devicemap.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "-g" && std::string(argv[1]) != "-m")) {
    std::fprintf(stderr, "usage: disktool -g <device> | -m <device>\n");
    return 1;
  }
  std::string option = argv[1];
  devmap::Map map = devmap::CurrentMap(nullptr);
  std::string name = devmap::DeviceArgument(argv[2], map.folder);
  const devmap::Media* m = name.empty() ? nullptr : map.Find(name);
  if (!m) {
    std::fprintf(stderr, "disktool: %s: no such disk\n", argv[2]);
    return 1;
  }
  if (option == "-g" && (m->fsType == "hfsplus" || m->fsType == "hfs"))
    std::printf("Volume %s: The volume encoding is 0\n", m->bsdName.c_str());
  return 0;
}
