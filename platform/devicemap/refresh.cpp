#include "devicemap.h"

namespace devmap {

void RefreshDeviceFolder() {
  (void)DeviceFolder();
}

Map CurrentMap(std::string*) {
  Map m;
  m.folder = DeviceFolder();
  return m;
}

std::optional<Map> LoadMap(const std::string& folder, std::string*) {
  Map m;
  m.folder = folder;
  return m;
}

std::optional<std::vector<std::string>> AttachImage(const std::string&, const AttachOptions&,
                                                    std::string* error) {
  if (error) *error = "not available yet";
  return std::nullopt;
}

bool DetachImage(const std::string&, std::string* error) {
  if (error) *error = "not available yet";
  return false;
}

std::vector<std::string> HoldingDisks(const std::string&) {
  return {};
}
bool IsPathOnDevice(const std::string&, const std::string&) {
  return false;
}

}  // namespace devmap
