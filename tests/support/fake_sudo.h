#pragma once
// The stand-in sudo (tests/privileged/fakes/sudo) for tests that are not
// run through the real one: <root>/bin/sudo first on PATH, and its folder
// <root>/sudo holding the password it accepts.

#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/test_files.h"

namespace testsupport {

// Installs it below `root`, with PATH and FAKE_SUDO_DIR set through `env`;
// returns its folder.
inline std::filesystem::path UseFakeSudo(const std::filesystem::path& root,
                                         const std::string& password, SavedEnvironment& env) {
  namespace fs = std::filesystem;
  const fs::path dir = root / "sudo";
  testfiles::WriteFile(dir / "password", password + "\n");
  fs::create_directories(root / "bin");
  fs::copy_file(fs::path(GLM_SOURCE_DIR) / "tests/privileged/fakes/sudo", root / "bin/sudo");
  env.PrependPath((root / "bin").string());
  env.Set("FAKE_SUDO_DIR", dir.string());
  return dir;
}

}  // namespace testsupport
