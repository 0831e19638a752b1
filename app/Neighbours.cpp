#include "app/Neighbours.h"

#include <filesystem>

#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "app/SubAppGlobals.h"
#include "devices/gDriveFunctions.h"
#include "foundation/AppResources.h"
#include "foundation/MessageDialog.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "framework/date.h"
#include "framework/picture.h"
#include "framework/pushbutton.h"
#include "framework/resources.h"
#include "framework/sound.h"
#include "framework/statictext.h"
#include "framework/window.h"
#include "install/gInstallWindow.h"
#include "install/gUnInstallWindow.h"
#include "privileged/PreferencesModule.h"
#include "privileged/ShellModule.h"
#include "system/FolderItem.h"
#include "system/locations.h"

namespace Neighbours {

namespace L = gBrambletideLanguageStrings;
namespace G = gBrambletideGlobals1;

Hooks& TestHooks() {
  static Hooks h;
  return h;
}

namespace {

constexpr const char* kPreviewPrefix = "789012347891";
std::weak_ptr<fw::Window> providedMainWindow;

// Stand-in for the main window until it is built: its title, the quit
// question, and closing it quits.
class Window1 : public fw::Window {
 public:
  void Layout() override {
    Title(SubAppGlobals::kApplication_Name());
    MenuBar(::MenuBar1());
    SetSize(700, 450);
    Placement(fw::Placement::MainScreen);
    Resizeable(false);
  }
  void CreateControls() override {
    auto t = Add<fw::StaticText>("StaticText1");
    t->SetBounds(20, 20, 660, 60);
    t->Multiline(true);
    t->Text(SubAppGlobals::kApplication_Name());
  }
  void AddMenuHandlers() override {
    AddMenuHandler("FileClose", [this] {
      Close();
      return false;
    });
  }
  bool Event_CancelClose(bool) override {
    if (G::gDoQuit) return false;
    return !Neighbours::Global_Dialog(L::kCaption_Areyousureyouwishtoquit(), L::kCaption_Cancel(),
                                      L::kCaption_Quit());
  }
  void Event_Close() override { fw::Quit(0); }
  bool Event_KeyDown(const std::string& key) override {
    if (key == "\x1b") {
      fw::Quit(0);
      return true;
    }
    return false;
  }
};

}  // namespace

void Global_CheckPrefs() {
  if (TestHooks().CheckPrefs) return TestHooks().CheckPrefs();
  PreferencesModule::Global_CheckPrefs();
}

int Global_WritePrefs() {
  if (TestHooks().WritePrefs) return TestHooks().WritePrefs();
  return PreferencesModule::Global_WritePrefs();
}

void Global_CheckInstalls() {
  if (TestHooks().CheckInstalls) return TestHooks().CheckInstalls();
  // The tool folder is set only by the install check's path step, never
  // empty once it has run (gSudo is legitimately empty as root).
  ShellModule::gCLIPath.clear();
  // The check opens the install window through this (privileged does not
  // build on install).
  ShellModule::InstallWindowOpener = gInstallWindow::OpenModal;
  ShellModule::Global_CheckInstalls();
  gToolPathsSet = !ShellModule::gCLIPath.empty();
}

bool ToolPathsSet() {
  return gToolPathsSet;
}

std::shared_ptr<gTypeValueArray>& gDrives() {
  return gDriveFunctions::gDrives;
}

std::shared_ptr<fw::Window> ShowMainWindow() {
  if (TestHooks().ShowMainWindow) return TestHooks().ShowMainWindow();
  if (MainWindowProvider) {
    auto w = MainWindowProvider();
    providedMainWindow = w;
    return w;
  }
  auto w = fw::Instance<Window1>();
  w->Show();
  return w;
}

std::shared_ptr<fw::Window> MainWindow() {
  for (auto& w : fw::Windows())
    if (dynamic_cast<Window1*>(w.get()) || w == providedMainWindow.lock()) return w;
  return nullptr;
}

void Retrove_RemovePreview() {
  if (TestHooks().RemovePreview) return TestHooks().RemovePreview();
  if (RemovePreviewProvider) return RemovePreviewProvider();
  // The preview's copies in the temporary folder: renamed, then deleted, at
  // most 100 per call, looking through the folder again after each one.
  auto folder = sys::SpecialFolder(sys::Location::Temporary);
  if (!folder || !folder->Exists()) return;
  const Text stamp = std::to_string(fw::Date().TotalSeconds());
  for (int deleted = 0; deleted < 100; ++deleted) {
    sys::FolderItemPtr found;
    for (int i = 1; i <= folder->Count() && !found; ++i) {
      auto item = folder->TrueItem(i);
      if (item && fw::NthField(item->Name(), ".", 1) == kPreviewPrefix) found = item;
    }
    if (!found) return;
    found->SetName(stamp);
    if (!found->Delete()) return;
  }
}

void ShowUninstallWindowModal() {
  if (TestHooks().ShowUninstallWindowModal) return TestHooks().ShowUninstallWindowModal();
  auto w = fw::Instance<gUnInstallWindow>();
  if (w->IsOpen()) w->ShowModal();
}

bool Global_Dialog(const Text& message, const Text& leftCaption, const Text& rightCaption) {
  if (TestHooks().Dialog) return TestHooks().Dialog(message, leftCaption, rightCaption);
  return G::Global_Dialog(message, rightCaption, leftCaption);
}

void Global_Dialog(const Text& message) {
  if (TestHooks().Dialog) {
    TestHooks().Dialog(message, L::kCaption_OK(), L::kCaption_OK());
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
  if (auto s = AppResources::EndGong()) s->Play();
}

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
