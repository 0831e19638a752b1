// mount: the mount table, one line per file system:
//   <device> on <mount point> (<type>, <flags>)
// Mapped devices carry their device-folder names. This stand-in only lists.

#include <cstdio>
#include <string>

#include "devicemap/devicemap.h"
#include "devicemap/mount_table.h"

int main(int argc, char** argv) {
  (void)argv;
  if (argc > 1) {
    std::fprintf(stderr, "mount: only listing the mounted file systems is supported\n");
    return 1;
  }
  devmap::Map map = devmap::CurrentMap(nullptr);
  std::string out;
  for (const devmap::MountLine& l : devmap::MountTable(map)) {
    out += l.device + " on " + l.mountPoint + " (" + l.type;
    for (const std::string& f : l.flags) out += ", " + f;
    out += ")\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
