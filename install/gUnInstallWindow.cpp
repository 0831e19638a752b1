#include "install/gUnInstallWindow.h"

#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/date.h"
#include "framework/errors.h"
#include "framework/text.h"
#include "framework/thread.h"
#include "install/InstallSupport.h"
#include "privileged/PreferencesModule.h"
#include "privileged/PrivilegedServices.h"
#include "system/appleevent.h"
#include "system/locations.h"

namespace g = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
namespace S = InstallSupport;
using fw::Text;

namespace {

// Renames an entry to its first five bytes and the seconds since 1904,
// then moves it to the Trash.
void TrashRenamed(const sys::FolderItemPtr& entry) {
  entry->SetName(entry->Name().substr(0, 5) + g::Str_Num(fw::Date().TotalSeconds(), "#"));
  entry->MoveFileTo(sys::SpecialFolder(sys::Location::Trash));
}

}  // namespace

gUnInstallWindow::gUnInstallWindow() = default;

gUnInstallWindow::~gUnInstallWindow() {
  if (gAuthenticatedShell1) {
    gAuthenticatedShell1->Done = nullptr;
    gAuthenticatedShell1->ReadyToStart = nullptr;
    gAuthenticatedShell1->GotLine = nullptr;
  }
}

void gUnInstallWindow::Layout() {
  Title(L::kCaption_UnInstall());
  SetSize(480, 308);
  Frame(fw::Frame::TexturedDocument);
  Composite(true);
  Placement(fw::Placement::ParentWindowCentred);
  BackColor(fw::RGB(0xE6, 0xE6, 0xE6));
  HasBackColor(true);
  CloseButton(false);
  MinimizeButton(true);
  MaximizeButton(false);
  Resizeable(false);
  MenuBarVisible(true);
}

void gUnInstallWindow::CreateControls() {
  Rectangle1 = S::AddButtonStrip(*this);

  Canvas1 = S::AddLogoCanvas(*this);
  Canvas1->onPaint = [this](fw::Canvas&, fw::Graphics& gr) { Canvas1_Paint(gr); };

  gAuthenticatedShell1 = std::make_unique<gAuthenticatedShell>();
  gAuthenticatedShell1->KillWhenDone = true;
  gAuthenticatedShell1->ReadyToStart = [this](gAuthenticatedShell&) {
    gAuthenticatedShell1_ReadyToStart();
  };
  gAuthenticatedShell1->Done = [this](gAuthenticatedShell&) { gAuthenticatedShell1_Done(); };
  // The last queued line prints DONE: every line before it has run.
  gAuthenticatedShell1->GotLine = [this](gAuthenticatedShell&, const sys::ElfData& line) {
    if (line.String() == "DONE") finished_ = true;
  };

  ProgressBar1 = S::AddProgressBar(*this);

  StaticText1 = S::AddBlurb(*this, L::kText_UnInstallWindowBlurb());

  Canvas2 = S::AddFooterCanvas(*this);
  Canvas2->onPaint = [this](fw::Canvas&, fw::Graphics& gr) { Canvas2_Paint(gr); };

  PushButton1 = S::AddStartButton(*this, L::kCaption_UnInstall());
  PushButton1->onAction = [this](fw::PushButton&) { PushButton1_Action(); };
}

void gUnInstallWindow::AddMenuHandlers() {
  AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
}

void gUnInstallWindow::Canvas1_Paint(fw::Graphics& gr) {
  fw::CatchAll([&] { S::PaintLogo(gr); }, g::Global_DoNothing);
}

void gUnInstallWindow::Canvas2_Paint(fw::Graphics& gr) {
  fw::CatchAll([&] { S::PaintFooter(gr); }, g::Global_DoNothing);
}

void gUnInstallWindow::gAuthenticatedShell1_ReadyToStart() {
  fw::CatchAll([&] { gAuthenticatedShell1->Tickle(); }, g::Global_DoNothing);
}

void gUnInstallWindow::gAuthenticatedShell1_Done() {
  fw::CatchAll(
      [&] {
        // A rejected password rewrites the preferences file on its way out.
        RemovePreferences();
        // The queue gave up (or ended early): no root line removed anything.
        if (gAuthenticatedShell1->failed || !finished_)
          PrivilegedServices::Global_Dialog(L::kText_UninstallNothingRemoved());
        S::QuitApplication();
      },
      g::Global_DoNothing);
}

void gUnInstallWindow::PushButton1_Action() {
  fw::CatchAll(
      [&] {
        ProgressBar1->Maximum(0);
        Uninstall();
      },
      g::Global_DoNothing);
}

bool gUnInstallWindow::Event_KeyDown(const std::string& key) {
  return fw::CatchAll(
      [&] {
        return S::KeyDown(key, [&] {
          if (PushButton1->Enabled()) {
            ProgressBar1->Maximum(0);
            Uninstall();
          }
        });
      },
      g::Global_DoNothing);
}

bool gUnInstallWindow::_FileClose_Action() {
  return fw::CatchAll(
      [&] {
        Close();
        return false;
      },
      g::Global_DoNothing);
}

void gUnInstallWindow::RemovePreferences() {
  auto file = PreferencesModule::Global_GetPrefsFile();
  if (file && file->Exists()) file->Delete();
  PreferencesModule::Global_RemoveStoredPassword();
}

void gUnInstallWindow::Uninstall() {
  fw::CatchAll(
      [&] {
        const Text& s = g::gSudo;
        auto& q = gAuthenticatedShell1->commandslist;
        PushButton1->Enabled(false);
        g::gDoQuit = true;
        for (const auto& x : g::gInstallCloseOutLine) {
          q.push_back(s + x);
          fw::YieldToScheduler();
        }

        auto resources = g::FS_GetResourcesFolder();
        auto support = S::UserApplicationSupportFolder();
        sys::FolderItemPtr staging;
        if (resources && resources->Exists() && support) {
          S::MakeFolder(support);
          staging = S::StagingFolder(support);
          if (staging && !staging->Exists()) staging->CreateAsFolder();
          staging = S::StagingFolder(support);
        }
        if (staging && staging->Exists()) {
          auto deleteStaged = [&](const Text& n) {
            if (S::Holds(staging, n)) staging->Child(n)->Delete();
            return S::Holds(staging, n);
          };

          const Text tools = S::ToolFolderPath();
          const auto items = S::ToolItems(resources, true);
          for (const auto& n : items) {
            if (deleteStaged(n)) TrashRenamed(staging->Child(n));
            fw::YieldToScheduler();
          }
          for (const auto& n : items) {
            q.push_back(s + " rm -R " + S::ShellPath(tools + "/" + n));
            fw::YieldToScheduler();
          }
          // The folder goes too when nothing else is left in it (rmdir
          // leaves a folder that still holds anything).
          q.push_back(s + " rmdir " + S::ShellPath(tools));

          // The first process of that name, or 0.
          auto findProcess = [](const Text& n) {
            return fw::LeadingProcessNumber(
                S::RunAsUser("ps xww|grep " + S::ShellPath(n) + "|grep -v grep"));
          };
          auto stop = [&](const Text& n, const Text& code) {
            if (!code.empty()) {
              sys::SendAppleEvent("aevt", "quit", code);
            } else if (const long pid = findProcess(n); pid != 0) {
              q.push_back(s + "kill " + g::Str_Num(static_cast<double>(pid), "#"));
            }
          };
          for (std::size_t i = 0; i < g::gInstallDaemon.size(); ++i) {
            const Text& n = g::gInstallDaemon[i];
            if (S::Holds(staging, n)) {
              stop(n, i < g::gInstallDaemonCode.size() ? g::gInstallDaemonCode[i] : Text());
              staging->Child(n)->MoveFileTo(sys::SpecialFolder(sys::Location::Trash));
            }
            fw::YieldToScheduler();
          }

          auto applications = sys::SpecialFolder(sys::Location::Applications);
          for (std::size_t i = 0; i < g::gInstallApp.size(); ++i) {
            const Text& n = g::gInstallApp[i];
            stop(n, i < g::gInstallAppCode.size() ? g::gInstallAppCode[i] : Text());
            if (S::Holds(applications, n)) TrashRenamed(applications->Child(n));
            fw::YieldToScheduler();
          }

          q.push_back("echo DONE" + g::gSudoKill);
          gAuthenticatedShell1->Initialise();
        }
        RemovePreferences();
      },
      g::Global_DoNothing);
}
