/*
 * Reads the two addresses from the installation settings on every call, keeping nothing, and puts
 * a built-in default in place of an empty setting.
 */
#include "foundation/ProductSettings.h"

#include "system/locations.h"

namespace gBrambletideGlobals1 {

fw::Text Global_MakerWebAddress() {
  fw::Text address = sys::InstallationSetting("MakerWebAddress");
  if (address.empty()) address = "https://www.example.com";
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

fw::Text Global_SupportEmailAddress() {
  fw::Text address = sys::InstallationSetting("SupportEmail");
  return address.empty() ? "support@example.com" : address;
}

}  // namespace gBrambletideGlobals1
