/*
 * Installs the tools from a modal window and leaves the outcome in `success`. Start calls Install,
 * which stages the files, fills the shell's command list and only then starts it with Initialise.
 * Control comes back in gAuthenticatedShell1_Done, which checks the tool folder and closes the
 * window. Event_Close shares `closing_` with it, so that a queue stopped by the user ends without
 * a message.
 */
#include "install/gInstallWindow.h"

#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "framework/text.h"
#include "framework/thread.h"
#include "install/HelperPrefsFile.h"
#include "install/InstallSteps.h"
#include "install/InstallSupport.h"
#include "privileged/PrivilegedServices.h"
#include "privileged/ShellModule.h"

namespace g = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
namespace S = InstallSupport;
using fw::Text;

gInstallWindow::gInstallWindow() = default;

gInstallWindow::~gInstallWindow() = default;

bool gInstallWindow::OpenModal() {
  // The modal loop runs inside New, so `success` already holds its final value when it is read
  // here.
  return fw::New<gInstallWindow>()->success;
}

void gInstallWindow::Layout() {
  LayoutCommon(L::kCaption_Install());
  MinWidth(400);
  MinHeight(240);
  MaxWidth(32000);
  MaxHeight(32000);
  CloseButton(true);
  MinimizeButton(false);
}

void gInstallWindow::CreateControls() {
  AddButtonStrip();
  AddLogoCanvas();
  AddShell();
  AddProgressBar();
  ProgressBar1->SetLocks(true, false, true, true);
  AddStartButton(L::kCaption_Install());
  AddFooterCanvas();
  AddBlurb(L::kText_InstallWindowBlurb());
}

void gInstallWindow::Constructor() {
  CompleteConstruction();
  // The hook may close the window; the IsOpen test then skips the modal loop.
  if (OpenedHook) OpenedHook(*this);
  if (IsOpen()) ShowModal();
}

void gInstallWindow::CentreLogo() {
  // Halves are kept until the cast drops them: width 401 and canvas 100 give 200.5 - 50 = 150.5,
  // so 150.
  Canvas1->Left(static_cast<int>(Width() / 2.0 - Canvas1->Width() / 2.0));
}

void gInstallWindow::Event_Resized() {
  fw::CatchAll([&] { CentreLogo(); }, g::Global_DoNothing);
}

void gInstallWindow::Event_Resizing() {
  fw::CatchAll([&] { CentreLogo(); }, g::Global_DoNothing);
}

void gInstallWindow::gAuthenticatedShell1_Done() {
  fw::CatchAll(
      [&] {
        // Closed by the user while the queue ran: no install, no message.
        if (closing_) return;
        // Done before the check, so these files are written even when the installation then counts
        // as failed.
        for (std::size_t i = 0; i < g::gInstallApp.size(); ++i) {
          HelperPrefsFile::WriteIfMissing(g::gInstallApp[i]);
          fw::YieldToScheduler();
        }
        // Success is what the tool folder holds now, not that the queue ran.
        if (!Local_Installed()) {
          Local_Fail(L::kText_InstallFailed());
          return;
        }
        success = true;
        Close();
      },
      g::Global_DoNothing);
}

void gInstallWindow::Event_Close() {
  fw::CatchAll(
      [&] {
        // The root lines do not go on behind a closed window.
        if (gAuthenticatedShell1 && gAuthenticatedShell1->IsRunning()) {
          // Set before the kill, so that a Done raised by it already sees the flag.
          closing_ = true;
          gAuthenticatedShell1->KillYourself();
        }
      },
      g::Global_DoNothing);
}

void gInstallWindow::Install() {
  fw::CatchAll(
      [&] {
        // Off before any work, so a second press cannot stage and queue the items twice.
        PushButton1->Enabled(false);
        auto resources = g::FS_GetResourcesFolder();
        if (auto staging = S::PrepareStaging(resources)) {
          // Every user-side step first; the root lines run once the queue starts.
          const auto staged = InstallSteps::StageInstall(resources, staging);
          InstallSteps::QueueInstall(staged, gAuthenticatedShell1->commandslist);
          gAuthenticatedShell1->Initialise();
          return;
        }
        // Nothing to install from: a failure, not an empty success.
        Local_Fail(resources && resources->Exists() ? L::kText_InstallFailed()
                                                    : L::kText_InstallNoResources());
      },
      g::Global_DoNothing);
}

// The message comes first and the window closes after it; a window already closed is left alone.
void gInstallWindow::Local_Fail(const Text& message) {
  success = false;
  PrivilegedServices::Global_Dialog(message);
  if (IsOpen()) Close();
}

bool gInstallWindow::Local_Installed() const {
  if (gAuthenticatedShell1->failed) return false;
  auto resources = g::FS_GetResourcesFolder();
  if (!resources || !resources->Exists()) return false;
  // The slash is needed because item names are appended directly.
  const Text tools = S::ToolFolderPath() + "/";
  for (const auto& n : ShellModule::Global_ToolItems(resources, false))
    if (!ShellModule::Global_InstalledCopyCurrent(resources->Child(n), tools + n)) return false;
  return true;
}
