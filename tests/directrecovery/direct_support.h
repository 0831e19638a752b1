#pragma once
// Set-up of the direct-recovery tests: a scratch folder with a private
// runtime folder, fake disks of the device map backed by image files, the
// stand-in sudo on PATH, the tools of the build's Resources folder, a drive
// record per disk, the program log (every answer to a tool), and recorded
// dialogs and opened items.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "devices/gDriveTypeValueClass.h"
#include "directrecovery/DriveRetroveUndeleteWindow.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gTypeValueArray.h"
#include "framework/filedialogs.h"
#include "framework/services.h"
#include "framework/testing/fw_test_support.h"
#include "privileged/ShellModule.h"
#include "privileged/gAuthenticatedShell.h"
#include "support/fake_sudo.h"
#include "support/scoped_env.h"
#include "support/scratch.h"
#include "support/sudo_strings.h"
#include "support/test_files.h"
#include "system/appleevent.h"
#include "system/locations.h"

namespace directtest {

namespace fs = std::filesystem;
namespace g = gBrambletideGlobals1;

using testfiles::ReadFile;
using testfiles::Sh;
using testfiles::WriteFile;

struct Dialog {
  std::string message, right, left;
};

class DirectRecoveryTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "Tool-Pa55";

  void SetUp() override {
    root = testsupport::MakeScratchFolder("glm-direct");
    testsupport::UsePrivateRuntime(root, env);
    sys::SetPrivateRuntimeFolder("");
    // The stand-in sudo: the real queue proves the password to it.
    testsupport::UseFakeSudo(root, kPassword, env);
    env.Set("GLM_DEVMAP_FIXTURE", (root / "fixture").string());
    WriteFile(root / "fixture", "");
    sys::SetLocationsRoot((root / "home").string());
    sys::SetBootDiscOverride(false);
    // No helper application to launch from here: the hand-off still succeeds.
    fs::create_directories(root / "Resources");
    sys::SetResourcesFolder((root / "Resources").string());
    // The build's pictures and sounds.
    AppResources::RegisterArtwork(fs::path(GLM_RESOURCES_DIR) / AppResources::kArtworkFolder);
    g::logfilestream = sys::FolderItem::FromPath((root / "log.txt").string());
    g::gRootPass = kPassword;
    testsupport::UseSudoStrings();
    g::gCLIRoot = ShellModule::Global_ShellPath(std::string(GLM_RESOURCES_DIR) + "/");
    ShellModule::gCLIPath = std::string(GLM_RESOURCES_DIR) + "/";
    g::gDoQuit = false;
    g::gAuthenticating = false;
    gAuthenticatedShell::WritePrefsHook = [] {};
    gAuthenticatedShell::PasswordDialogHook = [this] {
      ++passwordDialogs;
      g::gAuthenticating = false;
    };
    gDriveFunctions::gDrives = std::make_shared<gTypeValueArray>();
    fs::create_directories(root / "chosen");
    chosen = root / "chosen";
    fw::DialogHook = [this](const fw::DialogRequest& r) -> std::optional<fs::path> {
      folderRequests.push_back(r);
      if (chosen.empty()) return std::nullopt;
      return chosen;
    };
    fw::OpenerHook = [this](const std::string& target) {
      opened.push_back(target);
      return true;
    };
    DriveRetroveUndeleteWindow::DialogHook = [this](const std::string& m, const std::string& r,
                                                    const std::string& l) {
      dialogs.push_back({m, r, l});
      return answer;
    };
  }

  void TearDown() override {
    fwtest::ResetFramework();
    DriveRetroveUndeleteWindow::DialogHook = nullptr;
    fw::DialogHook = nullptr;
    fw::OpenerHook = nullptr;
    gAuthenticatedShell::WritePrefsHook = nullptr;
    gAuthenticatedShell::PasswordDialogHook = nullptr;
    gDriveFunctions::gDrives = nullptr;
    g::logfilestream = nullptr;
    g::gRootPass.clear();
    testsupport::ResetLocations();
    env.Restore();
    devmap::RefreshDeviceFolder();
    std::error_code ec;
    for (const auto& m : mounts) Sh("umount '" + m + "'");
    fs::remove_all(root, ec);
  }

  // A fake disk of the map backed by `image`, and its drive record.
  void AddDisk(int n, const fs::path& image, std::uint64_t size,
               const std::string& blockSize = "512", const std::string& icon = "Removable.icns") {
    std::ofstream(root / "fixture", std::ios::app) << "disk " << n << " " << image.string() << "\n";
    devmap::RefreshDeviceFolder();
    auto record = std::make_shared<gDriveTypeValueClass>("disk" + std::to_string(n));
    record->SetProperty("Size", std::to_string(size));
    record->SetProperty("Preferred Block Size", blockSize);
    record->SetProperty("IOMediaIcon", icon);
    gDriveFunctions::gDrives->AddItem(record);
  }

  // What the window answered the tools, in order (from the program log).
  std::vector<std::string> Answers() const {
    std::vector<std::string> out;
    std::istringstream in(ReadFile(root / "log.txt"));
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find(" - ");
      if (at == std::string::npos) continue;
      const std::string m = line.substr(at + 3);
      if (m == "q" || m == "0" || m.rfind("-1 ", 0) == 0 || m.rfind("-d ", 0) == 0)
        out.push_back(m);
    }
    return out;
  }

  // Every regular file below the folder, by path relative to it.
  static std::vector<std::pair<std::string, std::string>> FilesBelow(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file())
        out.emplace_back(e.path().lexically_relative(folder).string(), ReadFile(e.path()));
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root, chosen;
  std::vector<std::string> mounts;
  std::vector<fw::DialogRequest> folderRequests;
  std::vector<std::string> opened;
  std::vector<Dialog> dialogs;
  bool answer = false;
  int passwordDialogs = 0;

 private:
  testsupport::SavedEnvironment env;
};

}  // namespace directtest
