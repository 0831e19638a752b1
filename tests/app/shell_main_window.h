#pragma once
// The main window the shell's tests show in place of the real one (which
// builds on the shell): its title, the quit question through the shell's
// message dialog, and closing it quits.

#include "app/MenuBar1.h"
#include "app/Neighbours.h"
#include "app/SubAppGlobals.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/application.h"
#include "framework/statictext.h"
#include "framework/window.h"

namespace apptest {

class ShellMainWindow : public fw::Window {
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
    namespace L = gBrambletideLanguageStrings;
    if (gBrambletideGlobals1::gDoQuit) return false;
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

// Shows the shared instance, as the real main window's registration does.
inline std::shared_ptr<fw::Window> ShowShellMainWindow() {
  auto w = fw::Instance<ShellMainWindow>();
  w->Show();
  return w;
}

}  // namespace apptest
