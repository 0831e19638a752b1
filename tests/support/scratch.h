#pragma once
// Scratch folders of the tests: a fresh folder below /tmp, a private
// runtime folder in it, and the locations put back afterwards.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "system/locations.h"

namespace testsupport {

// A fresh folder /tmp/<prefix>-XXXXXX ("" when it could not be made).
inline std::filesystem::path MakeScratchFolder(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  const char* made = mkdtemp(tmpl.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

// <root>/run, private (0700), made the runtime folder (XDG_RUNTIME_DIR)
// through `env`.
inline std::filesystem::path UsePrivateRuntime(const std::filesystem::path& root,
                                               SavedEnvironment& env) {
  const std::filesystem::path run = root / "run";
  std::filesystem::create_directories(run);
  ::chmod(run.c_str(), 0700);
  env.Set("XDG_RUNTIME_DIR", run.string());
  return run;
}

// The locations root, the Resources folder and the boot-disc answer back
// to the system's own.
inline void ResetLocations() {
  sys::SetLocationsRoot("");
  sys::SetResourcesFolder("");
  sys::SetBootDiscOverride(std::nullopt);
}

}  // namespace testsupport
