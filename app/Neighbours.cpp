/*
 * Forwards the shell's calls to the subsystems behind them, trying a test hook first where one
 * exists. The main window and the preview clean-up are reached through registered functions
 * instead, and without a registration those calls do nothing. Two pieces of state are kept: a weak
 * reference to the main window last shown, and gToolPathsSet, which records the outcome of the
 * latest real install check.
 */
#include "app/Neighbours.h"

#include "app/Globals.h"
#include "devices/gDriveFunctions.h"
#include "foundation/AppResources.h"
#include "foundation/MessageDialog.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "framework/picture.h"
#include "framework/resources.h"
#include "framework/sound.h"
#include "framework/window.h"
#include "install/gInstallWindow.h"
#include "install/gUnInstallWindow.h"
#include "privileged/PreferencesModule.h"
#include "privileged/ShellModule.h"

namespace Neighbours {

namespace L = gBrambletideLanguageStrings;
namespace G = gBrambletideGlobals1;

namespace {

// Weak, so remembering the window does not keep it alive after its owners let go.
std::weak_ptr<fw::Window> shownMainWindow;

}  // namespace

void Global_CheckPrefs() {
  if (CheckPrefsHook) return CheckPrefsHook();
  PreferencesModule::Global_CheckPrefs();
}

int Global_WritePrefs() {
  if (WritePrefsHook) return WritePrefsHook();
  return PreferencesModule::Global_WritePrefs();
}

void Global_CheckInstalls() {
  // A hook returns before gToolPathsSet is touched, so a test that needs the flag must set it
  // itself.
  if (CheckInstallsHook) return CheckInstallsHook();
  // The tool folder is set only by the install check's path step, never
  // empty once it has run (gSudo is legitimately empty as root).
  ShellModule::gCLIPath.clear();
  // The check opens the install window through this (privileged does not
  // build on install).
  ShellModule::InstallWindowOpener = gInstallWindow::OpenModal;
  ShellModule::Global_CheckInstalls();
  // The path was cleared above, so a non-empty value here can only come from this run of the
  // check, not from an earlier one.
  gToolPathsSet = !ShellModule::gCLIPath.empty();
}

bool ToolPathsSet() {
  return gToolPathsSet;
}

std::shared_ptr<gTypeValueArray>& gDrives() {
  return gDriveFunctions::gDrives;
}

std::shared_ptr<fw::Window> ShowMainWindow() {
  if (!MainWindowOpener) return nullptr;
  auto w = MainWindowOpener();
  shownMainWindow = w;
  return w;
}

std::shared_ptr<fw::Window> MainWindow() {
  // Holding a pointer is not enough to count as open: the window must also be in the framework's
  // list. A window that has closed but is still referenced elsewhere thus gives null.
  const auto shown = shownMainWindow.lock();
  for (auto& w : fw::Windows())
    if (w == shown) return w;
  return nullptr;
}

void Retrove_RemovePreview() {
  if (PreviewRemover) PreviewRemover();
}

void ShowUninstallWindowModal() {
  if (UninstallWindowHook) return UninstallWindowHook();
  auto w = fw::Instance<gUnInstallWindow>();
  // Shown only if the window is still open once Instance has returned it.
  if (w->IsOpen()) w->ShowModal();
}

bool Global_Dialog(const Text& message, const Text& leftCaption, const Text& rightCaption) {
  if (DialogHook) return DialogHook(message, leftCaption, rightCaption);
  // The shared dialog takes the right caption before the left one, the reverse of this function
  // and of DialogHook. Keep the swap, or the captions change sides and the meaning of true changes
  // with them.
  return G::Global_Dialog(message, rightCaption, leftCaption);
}

void Global_Dialog(const Text& message) {
  if (DialogHook) {
    DialogHook(message, L::kCaption_OK(), L::kCaption_OK());
    return;
  }
  G::Global_Dialog(message);
}

std::shared_ptr<fw::Picture> buttonicon() {
  return AppResources::buttonicon();
}
std::shared_ptr<fw::Picture> buttoniconmask() {
  return AppResources::buttoniconmask();
}
std::shared_ptr<fw::Picture> iconmac() {
  return AppResources::iconmac();
}
std::shared_ptr<fw::Picture> iconuniversal() {
  return AppResources::iconuniversal();
}

void PlayEndGong() {
  // A missing sound is skipped silently.
  if (auto s = AppResources::EndGong()) s->Play();
}

// Sets four hooks in PreferencesModule and one in ShellModule. The lambdas capture nothing, so
// they have no lifetime to manage, and calling this again just assigns the same behaviour. Only
// Application_WritePrefs hands a result back.
void ConnectProductHooks() {
  PreferencesModule::Application_DefaultPrefs = [] { Globals::Application_DefaultPrefs(); };
  PreferencesModule::Application_CheckPrefs = [](const Text& k, const Text& v) {
    Globals::Application_CheckPrefs(k, v);
  };
  PreferencesModule::Application_WritePrefs = [] { return Globals::Application_WritePrefs(); };
  PreferencesModule::Application_UpgradePrefs = [] { Globals::Application_UpgradePrefs(); };
  ShellModule::Application_SetCLIPaths = [] { Globals::Application_SetCLIPaths(); };
}

void ReleaseResources() {
  AppResources::ReleaseAll();
}

}  // namespace Neighbours
