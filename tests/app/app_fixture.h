/*
 * Resets process-wide state around each test and puts recorders in place of application services.
 * The hooks append short texts to one list in the order things happen, so a test can compare the
 * whole sequence or look up a single step. SetUp installs the hooks and TearDown clears them; a
 * test that needs the application object calls MakeApp itself.
 */
#pragma once
// A clean application state for each test: flags, neighbours' hooks, the
// step recorder, the menu bar and the application object.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppTrace.h"
#include "app/ApplicationMenuHandlers.h"
#include "app/ETPhoneHomeModule.h"
#include "app/FileTypes.h"
#include "app/Main.h"
#include "app/MenuBar1.h"
#include "app/MyApp.h"
#include "app/Neighbours.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "framework/filedialogs.h"
#include "framework/services.h"
#include "fw_test_support.h"
#include "shell_main_window.h"
#include "system/network.h"

namespace apptest {

class AppFixture : public ::testing::Test {
 protected:
  std::vector<std::string> steps;
  std::vector<std::string> opened;  // what ShowURL / OpenWithDefaultApp were given

  void SetUp() override {
    namespace G = gBrambletideGlobals1;
    // The framework reset and the module finalisers run here as well as in TearDown, so a test
    // does not depend on what ran earlier in the same process.
    fwtest::ResetFramework();
    Local_ModuleFinalisers();
    G::gDoQuit = G::gApplication_IsFront = G::gDoneStartup = false;
    G::gLogToScreen = G::gPrefsDisableFutureVersionChecks = false;
    G::gCDBuild = false;
    ResetNeighbours();
    // ResetNeighbours leaves this flag alone, so it is cleared separately; the install-check hook
    // below sets it.
    Neighbours::gToolPathsSet = false;
    // Neighbours are recorded, not run; the message dialog answers "Quit".
    Neighbours::CheckPrefsHook = [this] { steps.push_back("check prefs"); };
    // The preference is read at the moment of the call, so "write prefs true" also shows that the
    // flag was changed before the write.
    Neighbours::WritePrefsHook = [this] {
      steps.push_back(std::string("write prefs ") +
                      (G::gPrefsDisableFutureVersionChecks ? "true" : "false"));
      return 0;
    };
    Neighbours::CheckInstallsHook = [this] {
      steps.push_back("install check");
      Neighbours::gToolPathsSet = true;
    };
    Neighbours::MainWindowOpener = ShowShellMainWindow;
    Neighbours::PreviewRemover = [this] { steps.push_back("preview removed"); };
    // Only the message is recorded, not the two other texts. The answer is read at each call, so a
    // test may change dialogAnswer after SetUp.
    Neighbours::DialogHook = [this](const fw::Text& m, const fw::Text&, const fw::Text&) {
      steps.push_back("dialog: " + m);
      return dialogAnswer;
    };
    AppTrace::StepHook = [this](const std::string& s) { steps.push_back(s); };
    fw::OpenerHook = [this](const std::string& t) {
      opened.push_back(t);
      return true;
    };
    fw::DialogHook = nullptr;
    fw::Keyboard::TestQtModifiers.reset();
    // Fixes the state as offline for the test; TearDown passes nullopt to lift the override.
    sys::Network::SetConnectedOverride(false);
    ETPhoneHomeModule::TestServerHost = "";
    ETPhoneHomeModule::TestServerPort = 0;
    ETPhoneHomeModule::TestReplyTimeoutMs = 0;
    // The path is joined by literal concatenation, so the macro must expand to a string literal.
    AppResources::RegisterArtwork(GLM_RESOURCES_DIR "/Artwork");
  }

  // Several hooks capture this fixture. GoogleTest destroys it after TearDown, and a hook left
  // behind would then write into destroyed vectors.
  void TearDown() override {
    fwtest::ResetFramework();
    AppTrace::StepHook = nullptr;
    ResetNeighbours();
    fw::OpenerHook = nullptr;
    fw::DialogHook = nullptr;
    fw::Keyboard::TestQtModifiers.reset();
    sys::Network::SetConnectedOverride(std::nullopt);
    ETPhoneHomeModule::TestServerHost = "";
    ETPhoneHomeModule::TestServerPort = 0;
    Local_ModuleFinalisers();
  }

  // Also clears UninstallWindowHook, for which SetUp installs no recorder; a test that needs one
  // sets its own.
  static void ResetNeighbours() {
    Neighbours::CheckPrefsHook = nullptr;
    Neighbours::WritePrefsHook = nullptr;
    Neighbours::CheckInstallsHook = nullptr;
    Neighbours::UninstallWindowHook = nullptr;
    Neighbours::DialogHook = nullptr;
    Neighbours::MainWindowOpener = nullptr;
    Neighbours::PreviewRemover = nullptr;
  }

  // The application object with its menu bar and commands, as Main makes it.
  void MakeApp() {
    _InitFileTypes();
    _NewAppInstance();
    _ApplicationAddMenuHandlers();
  }

  // Matches the full text: "write prefs" does not find "write prefs true".
  bool Has(const std::string& step) const {
    for (const auto& s : steps)
      if (s == step) return true;
    return false;
  }
  // Gives the first match, or -1 when there is none. Since -1 is below every real position, check
  // that a step exists before comparing its order with another.
  int IndexOf(const std::string& step) const {
    for (std::size_t i = 0; i < steps.size(); ++i)
      if (steps[i] == step) return static_cast<int>(i);
    return -1;
  }

  bool dialogAnswer = true;
};

}  // namespace apptest
