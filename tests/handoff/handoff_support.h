#pragma once
// Scratch folders for the hand-off tests: a private runtime folder (as
// XDG_RUNTIME_DIR, so launched helpers share it), a locations root, the
// build's Resources folder, and a trace file the helpers write to.

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/testing/fw_test_support.h"
#include "support/scoped_env.h"
#include "support/scratch.h"
#include "support/test_files.h"
#include "system/appleevent.h"
#include "system/locations.h"

namespace handofftest {

namespace fs = std::filesystem;

using testfiles::ReadFile;
using testfiles::Sh;
using testfiles::WriteFile;

class Scratch {
 public:
  Scratch() {
    root = testsupport::MakeScratchFolder("glm-handoff");
    runtime = testsupport::UsePrivateRuntime(root, env);
    trace = root / "trace.txt";
    env.Set("GLM_HELPER_TRACE", trace.string());
    sys::SetPrivateRuntimeFolder("");
    // Made here with its private mode, before anything is put into it.
    folder = sys::PrivateRuntimeFolder();
    sys::SetLocationsRoot((root / "home").string());
    sys::SetResourcesFolder(GLM_RESOURCES_DIR);
  }
  ~Scratch() {
    // Helpers this test started are told to quit, and ended if they linger.
    sys::SendAppleEvent("Quit", "Quit", "GlmY");
    sys::SendAppleEvent("Quit", "Quit", "TmnD");
    fwtest::RunFor(200);
    std::istringstream lines(ReadFile(trace));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("started ", 0) == 0) ::kill(std::stoi(line.substr(8)), SIGKILL);
    env.Restore();
    testsupport::ResetLocations();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string Trace() const { return ReadFile(trace); }
  bool TraceHas(const std::string& text, int timeoutMs = 15000) const {
    return fwtest::RunUntil([&] { return Trace().find(text) != std::string::npos; }, timeoutMs);
  }
  fs::path PathFile() const { return runtime / "Brambletide" / "path.txt"; }

  fs::path root, runtime, trace;
  std::string folder;
  testsupport::SavedEnvironment env;
};

}  // namespace handofftest
