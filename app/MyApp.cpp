/*
 * Creates and registers the single application object, then answers its events and menu commands.
 * Start-up makes the drive list and the tool names, runs Global_Initialise and only then shows the
 * main window; a quit flag raised during initialisation ends the sequence early. The parts meet in
 * the flags of gBrambletideGlobals1: gDoneStartup, set last, is read by the splash window's timer,
 * and gApplication_IsFront follows activation. Event and command bodies run inside fw::CatchAll,
 * and an exception skips whatever steps are left in that body.
 */
#include "app/MyApp.h"

#include "app/AppTrace.h"
#include "app/ETPhoneHomeModule.h"
#include "app/ETPhoneHomeSocket.h"
#include "app/Global_Initialise.h"
#include "app/MenuBar1.h"
#include "app/Neighbours.h"
#include "app/gStartupWindow.h"
#include "foundation/ProductSettings.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gTypeValueArray.h"
#include "framework/errors.h"
#include "framework/menu.h"
#include "framework/services.h"
#include "framework/timer.h"
#include "framework/window.h"
#include "system/appleevent.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;

namespace {
std::unique_ptr<MyApp>& Instance() {
  static std::unique_ptr<MyApp> app;
  return app;
}
// The splash floats above the main window until it is dismissed: it is
// brought forward again once the main window has appeared on screen.
void Local_KeepSplashInFront() {
  // Static, so the timer outlives this function and can still fire 150 ms later; a second call
  // replaces it with a fresh one. If the splash is no longer among the windows by then, the cast
  // matches nothing and nothing is shown.
  static std::shared_ptr<fw::Timer> raise;
  raise = std::make_shared<fw::Timer>();
  raise->onAction = [](fw::Timer&) {
    for (auto& w : fw::Windows())
      if (dynamic_cast<gStartupWindow*>(w.get())) w->Show();
  };
  raise->Period(150);
  raise->Mode(1);
}

}  // namespace

void _NewAppInstance() {
  auto app = std::make_unique<MyApp>();
  app->MenuBar(MenuBar1());
  // Moving the unique_ptr leaves the object at the same address, so the registration made in the
  // constructor stays valid.
  Instance() = std::move(app);  // the constructor registered it
}

void _ReleaseAppInstance() {
  Instance().reset();
}

MyApp* App() {
  // Null when no application is registered or when the registered one is not a MyApp.
  return dynamic_cast<MyApp*>(fw::App());
}

namespace {
// The item of that name anywhere in the application's menu bar.
std::shared_ptr<fw::MenuItem> AppMenuItem(const char* name) {
  // The application and its bar are checked here, but the result of the name lookup is passed on
  // as it is.
  fw::Application* app = fw::App();
  fw::CheckNil(app, "no application");
  auto bar = app->MenuBar();
  fw::CheckNil(bar, "no menu bar");
  return bar->FindItem(name);
}
}  // namespace

std::shared_ptr<fw::MenuItem> AppleAbout() {
  return AppMenuItem("AppleAbout");
}

std::shared_ptr<fw::MenuItem> FileWebCheck() {
  return AppMenuItem("FileWebCheck");
}

void MyApp::Event_Deactivate() {
  fw::CatchAll([] { G::gApplication_IsFront = false; }, G::Global_DoNothing);
}

void MyApp::Event_Activate() {
  fw::CatchAll([] { G::gApplication_IsFront = true; }, G::Global_DoNothing);
}

void MyApp::Event_Open() {
  fw::CatchAll(
      [] {
        // The accessor returns a reference, so this assignment replaces the process-wide list
        // itself.
        Neighbours::gDrives() = std::make_shared<gTypeValueArray>();
        AppTrace::Step("drive list");
        for (const char* tool : {"Voidscout", "Carvelight", "CarvelightKinds", "CarvelightMotifs"})
          G::gInstallCLI.push_back(tool);
        AppTrace::Step("install list");
        G::myurl = "Help.pdf";
        AppTrace::Step("help name");
        G::Global_Initialise();
        // Initialisation reports a wish to quit only through this flag. The return is needed as
        // well as fw::Quit: without it the main window would still be shown and start-up marked as
        // done.
        if (G::gDoQuit) {
          AppTrace::Step("quit at start-up");
          fw::Quit(0);
          return;
        }
        G::gApplication_IsFront = true;
        AppTrace::Step("front");
        Neighbours::ShowMainWindow();
        Local_KeepSplashInFront();
        AppTrace::Step("main window");
        // Set only after the main window is up. While it is false, the splash closes itself when
        // its three-second timer fires.
        G::gDoneStartup = true;
        AppTrace::Step("done start-up");
      },
      G::Global_DoNothing);
}

void MyApp::Event_Close() {
  fw::CatchAll(
      [] {
        // A helper that is not running simply does not answer.
        sys::SendAppleEvent(sys::kQuitClass, sys::kQuitID, "GlmY");
        AppTrace::Step("quit event GlmY");
        sys::SendAppleEvent(sys::kQuitClass, sys::kQuitID, "TmnD");
        AppTrace::Step("quit event TmnD");
        Neighbours::Retrove_RemovePreview();
        AppTrace::Step("remove preview");
      },
      G::Global_DoNothing);
}

bool MyApp::_HelpMenu_Action() {
  return fw::CatchAll(
      [] {
        // The name is filled in by Event_Open, so this command depends on start-up having got that
        // far.
        G::FS_ShowHelp(G::myurl);
        return false;
      },
      G::Global_DoNothing);
}

bool MyApp::_AppleAbout_Action() {
  return fw::CatchAll(
      [] {
        // The About box is the splash window class again. gDoneStartup is true after a completed
        // start-up, so its timer then leaves it open until the user dismisses it.
        fw::Instance<gStartupWindow>()->Show();
        return false;
      },
      G::Global_DoNothing);
}

bool MyApp::_ApplekCaptionInstall_Action() {
  return fw::CatchAll(
      [] {
        // The call returns once the window has closed and gives no result, so the program quits
        // whatever was done in it.
        Neighbours::ShowUninstallWindowModal();
        fw::Quit(0);
        return false;
      },
      G::Global_DoNothing);
}

bool MyApp::_HelpVisitWebsite_Action() {
  return fw::CatchAll(
      [] {
        fw::ShowURL(L::kCaption_BrambletideURL());
        return false;
      },
      G::Global_DoNothing);
}

bool MyApp::_HelpVisitGleanmasterPage_Action() {
  return fw::CatchAll(
      [] {
        fw::ShowURL(G::Global_MakerWebAddress());
        return false;
      },
      G::Global_DoNothing);
}

bool MyApp::_FileWebCheck_Action() {
  return fw::CatchAll(
      [] {
        // The flag is negative: true means no checks. Going from true to false therefore turns
        // checking on, makes one connection at once and captions the item with the opposite
        // action, "disable"; going from false to true only changes the caption. Both ways end by
        // writing the preferences.
        G::gPrefsDisableFutureVersionChecks = !G::gPrefsDisableFutureVersionChecks;
        if (!G::gPrefsDisableFutureVersionChecks) {
          auto socket = ETPhoneHomeSocket::Create();
          ETPhoneHomeModule::Local_SetCaller(socket);
          FileWebCheck()->Text(L::kCaption_DisableWebCheck());
          socket->ConnectOnce();
        } else {
          FileWebCheck()->Text(L::kCaption_EnableWebCheck());
        }
        Neighbours::Global_WritePrefs();
        return false;
      },
      G::Global_DoNothing);
}
