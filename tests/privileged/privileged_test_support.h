#pragma once
// Shared set-up of the privileged-shell tests: a scratch folder, the
// stand-in sudo on PATH, the shared values reset, and the hooks recorded.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/SharedGlobals.h"
#include "framework/testing/fw_test_support.h"
#include "privileged/ForeignPrompt.h"
#include "privileged/PreferencesModule.h"
#include "privileged/PrivilegedServices.h"
#include "privileged/SessionPassword.h"
#include "privileged/gAuthenticateWindow.h"
#include "privileged/gAuthenticatedShell.h"
#include "support/fake_sudo.h"
#include "support/scoped_env.h"
#include "support/scoped_global.h"
#include "support/scratch.h"
#include "support/sudo_strings.h"
#include "support/test_files.h"
#include "system/credential_store.h"
#include "system/locations.h"

namespace privtest {

namespace fs = std::filesystem;
namespace g = gBrambletideGlobals1;

using testfiles::CountOf;
using testfiles::ReadFile;
using testfiles::WriteFile;

class PrivilegedTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "right-Pa55word";

  void SetUp() override {
    root = testsupport::MakeScratchFolder("glm-privileged");
    sudoDir = testsupport::UseFakeSudo(root, kPassword, env);
    env.Unset("FAKE_SUDO_MODE");
    env.Unset("FAKE_SUDO_FAIL_DELAY");
    // Preferences and tool folders below the scratch folder; the key from
    // a Resources folder of our own.
    sys::SetLocationsRoot((root / "home").string());
    resources = root / "Resources";
    WriteFile(resources / "installation.conf", "PrefsKey=QWERTYUIOPASDFGH\n");
    sys::SetResourcesFolder(resources.string());
    sys::SetBootDiscOverride(false);
    g::logfilestream = sys::GetFolderItem((root / "log.txt").string(), sys::PathMode::Native);
    g::gRootPass = kPassword;
    testsupport::UseSudoStrings();
    g::gDoQuit = false;
    g::gAuthenticating = false;
    g::gCDBuild = false;
    g::gFirstRun = false;
    g::gPrefsDisableFutureVersionChecks = false;
    g::gPrefs_LastVersion.clear();
    PrivilegedServices::MessageHook = [this](const std::string& m) { messages.push_back(m); };
    PrivilegedServices::QuitHook = [this] { ++quits; };
    gAuthenticatedShell::WritePrefsHook = [this] { ++prefsWrites; };
    gAuthenticatedShell::PasswordDialogHook = nullptr;
  }

  void TearDown() override {
    PrivilegedServices::MessageHook = nullptr;
    PrivilegedServices::QuitHook = nullptr;
    gAuthenticatedShell::WritePrefsHook = nullptr;
    gAuthenticatedShell::PasswordDialogHook = nullptr;
    gAuthenticateWindow::OpenedHook = nullptr;
    PreferencesModule::WriteFaultHook = nullptr;
    PreferencesModule::Application_DefaultPrefs = nullptr;
    PreferencesModule::Application_CheckPrefs = nullptr;
    PreferencesModule::Application_WritePrefs = nullptr;
    PreferencesModule::Application_UpgradePrefs = nullptr;
    PreferencesModule::Global_RemoveStoredPassword();
    g::logfilestream = nullptr;
    g::gRootPass.clear();
    g::gDoQuit = false;
    g::gAuthenticating = false;
    testsupport::ResetLocations();
    env.Restore();
    fwtest::ResetFramework();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A case afresh: the stand-in's answers and ticket gone, a wrong password
  // checked for `failDelay` seconds, no messages.
  void FreshSudoCase(const char* failDelay) {
    setenv("FAKE_SUDO_FAIL_DELAY", failDelay, 1);
    fs::remove(sudoDir / "answers");
    fs::remove(sudoDir / "ticket");
    messages.clear();
  }

  std::string Answers() const { return ReadFile(sudoDir / "answers"); }
  std::string Calls() const { return ReadFile(sudoDir / "calls"); }
  std::string Log() const { return ReadFile(root / "log.txt"); }
  // The held password: the credential store's, else this session's.
  static std::string Stored() {
    std::string s;
    if (sys::ReadCredential(PreferencesModule::Global_CredentialAccount(), &s) ==
        sys::CredentialStatus::Ok)
      return s;
    SessionPassword::Shared().Get(&s);
    return s;
  }

  fs::path root, sudoDir, resources;
  testsupport::SavedEnvironment env;
  std::vector<std::string> messages;
  int quits = 0;
  int prefsWrites = 0;
};

// The foreign-prompt watch fires after a short quiet spell while it lives.
struct ShortQuiet {
  static constexpr std::chrono::milliseconds kQuiet{200};
  testsupport::ScopedValue<std::chrono::milliseconds> quiet{ForeignPrompt::Quiet, kQuiet};
  // Long enough for the watch to have fired many times over.
  static int ManyTimesMs() { return static_cast<int>(kQuiet.count()) * 15; }
};

// A queue whose events are recorded.
struct RecordingQueue {
  gAuthenticatedShell sh;
  std::vector<std::string> lines;
  int done = 0;
  int ready = 0;

  RecordingQueue() {
    sh.GotLine = [this](gAuthenticatedShell&, const sys::ElfData& l) {
      lines.push_back(l.String());
    };
    sh.Done = [this](gAuthenticatedShell&) { ++done; };
    sh.ReadyToStart = [this](gAuthenticatedShell&) { ++ready; };
  }
  bool Saw(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  bool WaitLine(const std::string& line, int ms = 30000) {
    return fwtest::RunUntil([&] { return Saw(line); }, ms);
  }
  std::string Joined() const {
    std::string out;
    for (const auto& l : lines) out += "[" + l + "]";
    return out;
  }
};

}  // namespace privtest
