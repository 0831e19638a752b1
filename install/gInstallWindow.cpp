#include "install/gInstallWindow.h"

#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/date.h"
#include "framework/errors.h"
#include "framework/random.h"
#include "framework/text.h"
#include "framework/thread.h"
#include "install/HelperPrefsFile.h"
#include "install/InstallSupport.h"
#include "privileged/PrivilegedServices.h"
#include "privileged/ShellModule.h"
#include "system/appleevent.h"
#include "system/locations.h"

namespace g = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
namespace S = InstallSupport;
using fw::Text;

gInstallWindow::gInstallWindow() = default;

gInstallWindow::~gInstallWindow() {
  if (gAuthenticatedShell1) gAuthenticatedShell1->Done = nullptr;
}

void gInstallWindow::Layout() {
  Title(L::kCaption_Install());
  SetSize(480, 308);
  MinWidth(400);
  MinHeight(240);
  MaxWidth(32000);
  MaxHeight(32000);
  Frame(fw::Frame::TexturedDocument);
  Composite(true);
  Placement(fw::Placement::ParentWindowCentred);
  BackColor(fw::RGB(0xE6, 0xE6, 0xE6));
  HasBackColor(true);
  CloseButton(true);
  MinimizeButton(false);
  MaximizeButton(false);
  Resizeable(false);
  MenuBarVisible(true);
}

void gInstallWindow::CreateControls() {
  Rectangle1 = S::AddButtonStrip(*this);

  Canvas1 = S::AddLogoCanvas(*this);
  Canvas1->onPaint = [this](fw::Canvas&, fw::Graphics& gr) { Canvas1_Paint(gr); };

  gAuthenticatedShell1 = std::make_unique<gAuthenticatedShell>();
  gAuthenticatedShell1->KillWhenDone = true;
  gAuthenticatedShell1->Done = [this](gAuthenticatedShell&) { gAuthenticatedShell1_Done(); };

  ProgressBar1 = S::AddProgressBar(*this);
  ProgressBar1->SetLocks(true, false, true, true);

  PushButton1 = S::AddStartButton(*this, L::kCaption_Install());
  PushButton1->onAction = [this](fw::PushButton&) { PushButton1_Action(); };

  Canvas2 = S::AddFooterCanvas(*this);
  Canvas2->onPaint = [this](fw::Canvas&, fw::Graphics& gr) { Canvas2_Paint(gr); };

  StaticText1 = S::AddBlurb(*this, L::kText_InstallWindowBlurb());
}

void gInstallWindow::AddMenuHandlers() {
  AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
}

void gInstallWindow::Constructor() {
  CompleteConstruction();
  if (OpenedHook) OpenedHook(*this);
  if (IsOpen()) ShowModal();
}

bool gInstallWindow::OpenModal() {
  return fw::New<gInstallWindow>()->success;
}

void gInstallWindow::Canvas1_Paint(fw::Graphics& gr) {
  fw::CatchAll([&] { S::PaintLogo(gr); }, g::Global_DoNothing);
}

void gInstallWindow::Canvas2_Paint(fw::Graphics& gr) {
  fw::CatchAll([&] { S::PaintFooter(gr); }, g::Global_DoNothing);
}

void gInstallWindow::PushButton1_Action() {
  fw::CatchAll(
      [&] {
        ProgressBar1->Maximum(0);
        Install();
      },
      g::Global_DoNothing);
}

bool gInstallWindow::Event_KeyDown(const std::string& key) {
  return fw::CatchAll(
      [&] {
        return S::KeyDown(key, [&] {
          if (PushButton1->Enabled()) {
            ProgressBar1->Maximum(0);
            Install();
          }
        });
      },
      g::Global_DoNothing);
}

void gInstallWindow::CentreLogo() {
  Canvas1->Left(static_cast<int>(Width() / 2.0 - Canvas1->Width() / 2.0));
}

void gInstallWindow::Event_Resized() {
  fw::CatchAll([&] { CentreLogo(); }, g::Global_DoNothing);
}

void gInstallWindow::Event_Resizing() {
  fw::CatchAll([&] { CentreLogo(); }, g::Global_DoNothing);
}

bool gInstallWindow::_FileClose_Action() {
  return fw::CatchAll(
      [&] {
        Close();
        return false;
      },
      g::Global_DoNothing);
}

void gInstallWindow::gAuthenticatedShell1_Done() {
  fw::CatchAll(
      [&] {
        // Closed by the user while the queue ran: no install, no message.
        if (closing_) return;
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
          closing_ = true;
          gAuthenticatedShell1->KillYourself();
        }
      },
      g::Global_DoNothing);
}

void gInstallWindow::Install() {
  fw::CatchAll(
      [&] {
        fw::Random random;
        const Text& s = g::gSudo;
        auto& q = gAuthenticatedShell1->commandslist;
        PushButton1->Enabled(false);

        auto resources = g::FS_GetResourcesFolder();
        auto support = S::UserApplicationSupportFolder();
        if (resources && resources->Exists() && support) {
          S::MakeFolder(support);
          auto staging = S::StagingFolder(support);
          if (staging && !staging->Exists()) staging->CreateAsFolder();
          staging = S::StagingFolder(support);
          const Text stagingPath = staging ? staging->AbsolutePath() : Text();
          auto staged = [&](const Text& n) { return S::ShellPath(stagingPath + "/" + n); };
          auto stageCopy = [&](const Text& n) {
            if (S::Holds(staging, n)) staging->Child(n)->Delete();
            auto source = resources->Child(n);
            if (S::Holds(staging, n)) {
              auto survivor = staging->Child(n);
              survivor->SetName(g::Str_Num(static_cast<double>(random.InRange(0, 9999)), "#"));
              survivor->MoveFileTo(sys::SpecialFolder(sys::Location::Trash));
            }
            if (source && source->Exists()) g::FS_CopyFolder(source, staging);
          };

          const Text tools = S::ToolFolderPath();
          q.push_back(s + "mkdir -p " + S::ShellPath(S::ToolFolderParentPath() + "/"));
          q.push_back(s + "mkdir -p " + S::ShellPath(tools));

          // Tools and their data, with the settings file they read.
          const auto items = S::ToolItems(resources, false);
          for (const auto& n : items) {
            stageCopy(n);
            fw::YieldToScheduler();
          }
          for (const auto& n : items) {
            const Text target = S::ShellPath(tools + "/" + n);
            const bool settings = fw::Equals(n, S::kSettingsFile);
            q.push_back(s + "rm -R " + target);
            q.push_back(s + "cp -R -f " + staged(n) + " " + target);
            q.push_back(s + "chown -R " + S::RootOwner() + " " + target);
            q.push_back(s + (settings ? "chmod 644 " : "chmod -R 755 ") + target);
            fw::YieldToScheduler();
          }

          for (std::size_t i = 0; i < g::gInstallDaemon.size(); ++i) {
            const Text& n = g::gInstallDaemon[i];
            const Text code = i < g::gInstallDaemonCode.size() ? g::gInstallDaemonCode[i] : Text();
            if (S::Holds(staging, n)) {
              if (!code.empty()) {
                if (!g::gDoQuit) sys::SendAppleEvent("aevt", "quit", code);
              } else {
                const long pid = fw::LeadingProcessNumber(
                    S::RunAsUser("ps xww|grep " + S::ShellPath(n) + "|grep -v grep"));
                if (pid != 0) q.push_back(s + "kill " + g::Str_Num(static_cast<double>(pid), "#"));
              }
              auto old = staging->Child(n);
              old->SetName(n + g::Str_Num(fw::Date().TotalSeconds(), "0000000"));
              old->MoveFileTo(sys::SpecialFolder(sys::Location::Trash));
            }
            if (staging && staging->Exists()) {
              if (auto source = resources->Child(n); source && source->Exists())
                g::FS_CopyFolder(source, staging);
              S::RunAsUser("chmod -R 744 " + g::FS_FolderItemToEscapedUnixPath(staging->Child(n)));
            }
            fw::YieldToScheduler();
          }

          auto applications = sys::SpecialFolder(sys::Location::Applications);
          for (std::size_t i = 0; i < g::gInstallApp.size(); ++i) {
            const Text& n = g::gInstallApp[i];
            const Text code = i < g::gInstallAppCode.size() ? g::gInstallAppCode[i] : Text();
            if (S::Holds(applications, n) && !code.empty() && !g::gDoQuit)
              sys::SendAppleEvent("aevt", "quit", code);
            S::RunAsUser("chmod -R 744 " + g::FS_FolderItemToEscapedUnixPath(resources->Child(n)));
            fw::YieldToScheduler();
          }

          for (const auto& x : g::gInstallStartupLine) {
            q.push_back(s + x);
            fw::YieldToScheduler();
          }

          gAuthenticatedShell1->Initialise();
          return;
        }
        // Nothing to install from: a failure, not an empty success.
        Local_Fail(resources && resources->Exists() ? L::kText_InstallFailed()
                                                    : L::kText_InstallNoResources());
      },
      g::Global_DoNothing);
}

void gInstallWindow::Local_Fail(const Text& message) {
  success = false;
  PrivilegedServices::Global_Dialog(message);
  if (IsOpen()) Close();
}

bool gInstallWindow::Local_Installed() const {
  if (gAuthenticatedShell1->failed) return false;
  auto resources = g::FS_GetResourcesFolder();
  if (!resources || !resources->Exists()) return false;
  const Text tools = S::ToolFolderPath() + "/";
  for (const auto& n : S::ToolItems(resources, false))
    if (!ShellModule::Global_InstalledCopyCurrent(resources->Child(n), tools + n)) return false;
  return true;
}
