#pragma once
// Device names as the commands accept them: "disk2s1", "/dev/disk2s1" or
// the device folder's path of it. Anything else is no device.

#include <string>

#include "devicemap/devicemap.h"

namespace devmap {

inline std::string DeviceArgument(const std::string& arg, const std::string& folder) {
  std::string name = arg;
  if (!folder.empty() && name.rfind(folder, 0) == 0)
    name = name.substr(folder.size());
  else if (name.rfind("/dev/", 0) == 0)
    name = name.substr(5);
  if (name.rfind("rdisk", 0) == 0) name = name.substr(1);
  return IsBsdName(name) ? name : std::string();
}

}  // namespace devmap
