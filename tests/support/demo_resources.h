#pragma once
// The start of the demo programs (windows shown for screenshots): the
// build's Resources folder, its artwork and the separators.

#include <filesystem>

#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "system/locations.h"

namespace testsupport {

inline void UseBuildResources() {
  sys::SetResourcesFolder(GLM_RESOURCES_DIR);
  AppResources::RegisterArtwork(std::filesystem::path(GLM_RESOURCES_DIR) / "Artwork");
  gBrambletideGlobals1::Global_SetSeparators();
}

}  // namespace testsupport
