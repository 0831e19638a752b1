// hdid: attaches a disk image as a disk of the device map and mounts its FAT
// and HFS volumes read-only where this system can, or detaches one.
//   hdid [-nomount] [-loop] <image>   (-loop: root only, through a loop device)
//   hdid -detach <disk>
// Each disk and volume of the image is a line: its device, its content and,
// when mounted, its mount point. A volume that could not be mounted adds a
// line on standard error: "hdid: <device>: volume not mounted - <reason>".
// The volumes are mounted read-only also with -nomount, which the
// application passes: nothing is ever written to an attached image.

#include <cstdio>
#include <string>

#include "command_args.h"
#include "devicemap/devicemap.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: hdid [-nomount] [-loop] <image>\n       hdid -detach <disk>\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool detach = false;
  devmap::AttachOptions options;
  std::string target;
  bool endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!endOfOptions && a == "--")
      endOfOptions = true;
    else if (!endOfOptions && a == "-nomount")
      continue;
    else if (!endOfOptions && a == "-loop")
      options.viaLoop = true;
    else if (!endOfOptions && (a == "-detach" || a == "detach"))
      detach = true;
    else if (!endOfOptions && !a.empty() && a[0] == '-')
      return Usage();
    else if (target.empty())
      target = a;
    else
      return Usage();
  }
  if (target.empty()) return Usage();
  std::string error;
  if (detach) {
    std::string name = devmap::DeviceArgument(target, devmap::DeviceFolder());
    if (name.empty() || !devmap::UnmountImageVolumes(name, &error) ||
        !devmap::DetachImage(name, &error)) {
      std::fprintf(stderr, "hdid: detach failed - %s\n",
                   name.empty() ? (target + ": not a disk name").c_str() : error.c_str());
      return 1;
    }
    std::printf("\"%s\" ejected.\n", devmap::WholeDiskName(name).c_str());
    return 0;
  }
  auto names = devmap::AttachImage(target, options, &error);
  if (!names) {
    std::fprintf(stderr, "hdid: attach failed - %s\n", error.c_str());
    return 1;
  }
  const std::vector<devmap::VolumeMount> mounts = devmap::MountImageVolumes(*names);
  devmap::Map map = devmap::CurrentMap(nullptr);
  for (const std::string& n : *names) {
    const devmap::Media* m = map.Find(n);
    std::string dev = map.folder + n;
    std::string content = m ? m->content : "";
    std::string point;
    for (const auto& v : mounts)
      if (v.bsdName == n) point = v.mountPoint;
    std::printf("%-20s\t%-32s\t%s\n", dev.c_str(), content.c_str(), point.c_str());
  }
  std::fflush(stdout);
  for (const auto& v : mounts)
    if (v.mountPoint.empty())
      std::fprintf(stderr, "hdid: %s%s: volume not mounted - %s\n", map.folder.c_str(),
                   v.bsdName.c_str(), v.reason.c_str());
  return 0;
}
