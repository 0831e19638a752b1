// Runs the install and uninstall windows against the real sudo, as the
// account it is started under, and reports on stdout, one event per line.
// The account's password is read from <workdir>/secret; the locations lie
// below <workdir>/home and the Resources folder is <workdir>/Resources.
//
//   install_sudo_driver install|wrongpass|check|uninstall <workdir>
#include <stdlib.h>

#include <QTimer>
#include <filesystem>
#include <string>

#include "foundation/SharedGlobals.h"
#include "framework/application.h"
#include "framework/cooperative.h"
#include "install/gInstallWindow.h"
#include "install/gUnInstallWindow.h"
#include "privileged/PreferencesModule.h"
#include "privileged/SessionPassword.h"
#include "privileged/ShellModule.h"
#include "support/sudo_driver_support.h"
#include "system/FolderItem.h"
#include "system/credential_store.h"
#include "system/locations.h"

namespace fs = std::filesystem;
namespace g = gBrambletideGlobals1;
using namespace sudodriver;

int main(int argc, char** argv) {
  const DriverStart start(argc, argv, 2);
  if (!start.ok()) return 2;
  const std::string scenario = start.Arg(1);
  const std::string& secret = start.secret();
  start.UseWorkFolders(start.work() / "Resources");
  sys::SetBootDiscOverride(false);
  g::gInstallCLI = {"Voidscout", "Carvelight", "CarvelightKinds", "CarvelightMotifs"};
  ShellModule::Global_SetSudoStrings();
  g::gRootPass = scenario == "wrongpass" ? "wrong-" + secret : secret;

  bool quit = false;
  SayMessagesAndQuit(quit);
  AnswerPasswordDialog(secret);

  int rc = 0;
  if (scenario == "install" || scenario == "wrongpass") {
    gInstallWindow::OpenedHook = [](gInstallWindow& w) {
      QTimer::singleShot(0, [&w] { w.PushButton1->Push(); });
    };
    auto w = fw::New<gInstallWindow>();
    Say(std::string("SUCCESS ") + (w->success ? "1" : "0"));
    Say(std::string("OPEN ") + (w->IsOpen() ? "1" : "0"));
  } else if (scenario == "check") {
    // The start-up check as this account.
    int windows = 0;
    ShellModule::InstallWindowOpener = [&] {
      ++windows;
      return true;
    };
    g::gFirstRun = false;
    ShellModule::Global_CheckInstalls();
    Say("CHECK_WINDOWS " + std::to_string(windows) + " FIRSTRUN " + (g::gFirstRun ? "1" : "0"));
    if (ShellModule::gCheckAuth) ShellModule::gCheckAuth->KillYourself();
  } else if (scenario == "uninstall") {
    // The password held as the preferences keep it.
    PreferencesModule::Global_WritePrefs();
    Say(std::string("PREFS_BEFORE ") +
        (PreferencesModule::Global_GetPrefsFile()->Exists() ? "1" : "0"));
    auto w = fw::Instance<gUnInstallWindow>();
    QTimer::singleShot(0, [&w] { w->PushButton1->Push(); });
    w->ShowModal();
    if (!Wait([&] { return quit; }, 120)) rc = 1;
    std::string held;
    const bool inStore = sys::ReadCredential(PreferencesModule::Global_CredentialAccount(),
                                             &held) == sys::CredentialStatus::Ok;
    Say(std::string("STORED ") + (SessionPassword::Shared().Get(&held) || inStore ? "1" : "0"));
    Say(std::string("PREFS_AFTER ") +
        (PreferencesModule::Global_GetPrefsFile()->Exists() ? "1" : "0"));
    if (w->IsOpen()) w->CloseNow();
  }
  Say("RC " + std::to_string(rc));
  return rc;
}
