#include "app/Neighbours.h"

#include <filesystem>

#include "app/MenuBar1.h"
#include "app/SubAppGlobals.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "framework/picture.h"
#include "framework/pushbutton.h"
#include "framework/resources.h"
#include "framework/sound.h"
#include "framework/statictext.h"
#include "framework/window.h"
#include "system/locations.h"

namespace Neighbours {

namespace L = gBrambletideLanguageStrings;
namespace G = gBrambletideGlobals1;

Hooks& TestHooks() {
  static Hooks h;
  return h;
}

namespace {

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

// Stand-in for the uninstall window: a notice that closes.
class gUnInstallWindow : public fw::Window {
 public:
  void Layout() override {
    Title(L::kCaption_UnInstall());
    MenuBar(::MenuBar1());
    SetSize(400, 150);
    Frame(fw::Frame::MovableModal);
    Placement(fw::Placement::MainScreen);
  }
  void CreateControls() override {
    auto t = Add<fw::StaticText>("StaticText1");
    t->SetBounds(20, 20, 360, 60);
    t->Multiline(true);
    t->Text(L::kText_UnInstallWindowBlurb());
    auto b = Add<fw::PushButton>("PushButton1");
    b->SetBounds(280, 105, 100, 30);
    b->Caption(L::kCaption_Close());
    b->Default(true);
    b->onAction = [this](fw::PushButton&) { Close(); };
  }
  void AddMenuHandlers() override {
    AddMenuHandler("FileClose", [this] {
      Close();
      return false;
    });
  }
  bool Event_KeyDown(const std::string& key) override {
    if (key == "\x1b") {
      fw::Quit(0);
      return true;
    }
    return false;
  }
};

// Stand-in for the message dialog: the message and one or two buttons.
class PlaceholderDialog : public fw::Window {
 public:
  bool result = false;
  void Layout() override {
    Title(SubAppGlobals::kApplication_Name());
    SetSize(300, 220);
    Frame(fw::Frame::MovableModal);
    Placement(fw::Placement::MainScreen);
    Resizeable(false);
  }
  void Constructor(const Text& message, const Text& left, const Text& right) {
    auto t = Add<fw::StaticText>("StaticText1");
    t->SetBounds(20, 20, 260, 140);
    t->Multiline(true);
    t->Text(message);
    auto l = Add<fw::PushButton>("PushButton1");
    l->SetBounds(20, 175, 120, 30);
    l->Caption(left);
    l->Cancel(true);
    l->Visible(!fw::Equals(left, L::kCaption_OK()));
    l->onAction = [this](fw::PushButton&) { Close(); };
    auto r = Add<fw::PushButton>("PushButton2");
    r->SetBounds(160, 175, 120, 30);
    r->Caption(right);
    r->Default(true);
    r->onAction = [this](fw::PushButton&) {
      result = true;
      Close();
    };
    CompleteConstruction();
    ShowModal();
  }
};

std::shared_ptr<fw::Picture> Picture(int number) {
  return fw::ResourceFile::Shared().GetPicture(number);
}

}  // namespace

void Global_CheckPrefs() {
  if (TestHooks().CheckPrefs) return TestHooks().CheckPrefs();
}

int Global_WritePrefs() {
  if (TestHooks().WritePrefs) return TestHooks().WritePrefs();
  return 0;
}

void Global_CheckInstalls() {
  if (TestHooks().CheckInstalls) return TestHooks().CheckInstalls();
  // The sudo strings and tool paths; as root the tools run from Resources.
  G::gCDBuild = sys::IsBootDisc();
  if (G::gCDBuild) {
    G::gSudo = "";
    G::gSudoKill = " ; exit";
    G::gCLIRoot = sys::LocationPath(sys::Location::Resources) + "/";
  } else {
    G::gSudo = "sudo ";
    G::gSudoKill = " ; sudo -k ; exit";
    G::gCLIRoot = "nice -n -10 /opt/Brambletide/";
  }
  gToolPathsSet = true;
}

bool ToolPathsSet() {
  if (TestHooks().ToolPathsSet) return TestHooks().ToolPathsSet();
  return gToolPathsSet;
}

std::shared_ptr<gTypeValueArray>& gDrives() {
  static std::shared_ptr<gTypeValueArray> drives;
  return drives;
}

std::shared_ptr<fw::Window> ShowMainWindow() {
  if (TestHooks().ShowMainWindow) return TestHooks().ShowMainWindow();
  auto w = fw::Instance<Window1>();
  w->Show();
  return w;
}

std::shared_ptr<fw::Window> MainWindow() {
  for (auto& w : fw::Windows())
    if (dynamic_cast<Window1*>(w.get())) return w;
  return nullptr;
}

void Retrove_RemovePreview() {
  if (TestHooks().RemovePreview) return TestHooks().RemovePreview();
}

void ShowUninstallWindowModal() {
  if (TestHooks().ShowUninstallWindowModal) return TestHooks().ShowUninstallWindowModal();
  auto w = fw::Instance<gUnInstallWindow>();
  if (w->IsOpen()) w->ShowModal();
}

bool Global_Dialog(const Text& message, const Text& leftCaption, const Text& rightCaption) {
  if (TestHooks().Dialog) return TestHooks().Dialog(message, leftCaption, rightCaption);
  auto d = fw::New<PlaceholderDialog>(message, leftCaption, rightCaption);
  return d->result;
}

void Global_Dialog(const Text& message) {
  Global_Dialog(message, L::kCaption_OK(), L::kCaption_OK());
}

std::shared_ptr<fw::Picture> buttonicon() {
  return Picture(173);
}
std::shared_ptr<fw::Picture> buttoniconmask() {
  return Picture(170);
}
std::shared_ptr<fw::Picture> iconmac() {
  return Picture(192);
}
std::shared_ptr<fw::Picture> iconuniversal() {
  return Picture(193);
}

void PlayEndGong() {
  if (auto s = fw::ResourceFile::Shared().GetSound(169)) s->Play();
}

void LoadResources() {
  namespace fs = std::filesystem;
  fs::path root = fw::Application::ResourcesFolder();
  for (const char* sub : {"", "pictures", "sounds", "cursors"}) {
    std::error_code ec;
    fs::path dir = root / sub;
    if (fs::is_directory(dir, ec)) fw::ResourceFile::Shared().AddFolder(dir);
  }
}

}  // namespace Neighbours
