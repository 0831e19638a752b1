/*
 * Removes the installed items and the preferences, then quits the application. Uninstall fills the
 * shell's command list and starts it, and the shell reports back through the handlers set in
 * CreateControls. A DONE line sets `finished_`, which gAuthenticatedShell1_Done reads to decide
 * whether to report a failure before quitting.
 */
#include "install/gUnInstallWindow.h"

#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "install/InstallSteps.h"
#include "install/InstallSupport.h"
#include "privileged/PreferencesModule.h"
#include "privileged/PrivilegedServices.h"

namespace g = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
namespace S = InstallSupport;

gUnInstallWindow::gUnInstallWindow() = default;

gUnInstallWindow::~gUnInstallWindow() = default;

void gUnInstallWindow::Layout() {
  LayoutCommon(L::kCaption_UnInstall());
  CloseButton(false);
  MinimizeButton(true);
}

void gUnInstallWindow::CreateControls() {
  AddButtonStrip();
  AddLogoCanvas();
  AddShell();
  gAuthenticatedShell1->ReadyToStart = [this](gAuthenticatedShell&) {
    gAuthenticatedShell1_ReadyToStart();
  };
  // The last queued line prints DONE: every line before it has run.
  gAuthenticatedShell1->GotLine = [this](gAuthenticatedShell&, const sys::ElfData& line) {
    // The whole line must be DONE; the word inside a longer line does not count.
    if (line.String() == "DONE") finished_ = true;
  };
  AddProgressBar();
  AddBlurb(L::kText_UnInstallWindowBlurb());
  AddFooterCanvas();
  AddStartButton(L::kCaption_UnInstall());
}

void gUnInstallWindow::gAuthenticatedShell1_ReadyToStart() {
  fw::CatchAll([&] { gAuthenticatedShell1->Tickle(); }, g::Global_DoNothing);
}

// Either sign is enough for the message: the shell's `failed` flag, or DONE not seen. The
// application quits after success and failure alike.
void gUnInstallWindow::gAuthenticatedShell1_Done() {
  fw::CatchAll(
      [&] {
        // A rejected password rewrites the preferences file on its way out.
        RemovePreferences();
        // The queue gave up (or ended early): no root line removed anything.
        if (gAuthenticatedShell1->failed || !finished_)
          PrivilegedServices::Global_Dialog(L::kText_UninstallNothingRemoved());
        PrivilegedServices::QuitApplication();
      },
      g::Global_DoNothing);
}

// Called from Uninstall and again from Done, so it must cope with a file that is already gone. The
// stored password is removed whether or not there was a file.
void gUnInstallWindow::RemovePreferences() {
  auto file = PreferencesModule::Global_GetPrefsFile();
  if (file && file->Exists()) file->Delete();
  PreferencesModule::Global_RemoveStoredPassword();
}

void gUnInstallWindow::Uninstall() {
  fw::CatchAll(
      [&] {
        auto& queue = gAuthenticatedShell1->commandslist;
        PushButton1->Enabled(false);
        // Window1::Event_CancelClose asks nothing while this is set, so the quit at the end is not
        // held up by its question.
        g::gDoQuit = true;
        InstallSteps::QueueCloseOut(queue);
        auto resources = g::FS_GetResourcesFolder();
        auto staging = S::PrepareStaging(resources);
        if (staging && staging->Exists()) {
          // Every user-side step first; the root lines run once the queue starts.
          const auto staged = InstallSteps::UnstageUninstall(resources, staging);
          InstallSteps::QueueUninstall(staged, queue);
          gAuthenticatedShell1->Initialise();
        }
        RemovePreferences();
      },
      g::Global_DoNothing);
}
