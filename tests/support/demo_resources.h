#pragma once
// The start of the demo programs (windows shown for screenshots): the
// build's Resources folder, its artwork and the separators.

#include <filesystem>
#include <functional>

#include "app/MenuBar1.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "framework/application.h"
#include "system/locations.h"

namespace testsupport {

inline void UseBuildResources() {
  sys::SetResourcesFolder(GLM_RESOURCES_DIR);
  AppResources::RegisterArtwork(std::filesystem::path(GLM_RESOURCES_DIR) / "Artwork");
  gBrambletideGlobals1::Global_SetSeparators();
}

// A demo's whole main: the framework, the build's resources, and the
// application `App` with the application's menu bar; `prepare` gets it
// before it runs.
template <class App>
int RunDemo(int argc, char** argv, const std::function<void(App&)>& prepare = {}) {
  fw::Framework framework(argc, argv);
  UseBuildResources();
  App app;
  if (prepare) prepare(app);
  app.MenuBar(MenuBar1());
  return app.Run();
}

}  // namespace testsupport
