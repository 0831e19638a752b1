// Start-up in its exact order, and the quit sequence.
#include <algorithm>
#include <filesystem>

#include "app/Global_Initialise.h"
#include "app/gStartupWindow.h"
#include "app_fixture.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/application.h"
#include "framework/errors.h"
#include "framework/menu.h"
#include "framework/window.h"
#include "support/guarded_main.h"
#include "system/appleevent.h"
#include "system/helper_listener.h"

namespace {

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using apptest::AppFixture;

// Drives Main through its event loop and checks the trail of named steps it leaves. RunMain passes
// the guarded runner a condition, start-up done or ended in a quit, and a callback in which a test
// acts on the running application; the callbacks here end the loop by quitting or by closing the
// main window. Hooks set on Neighbours stand in for the surrounding modules and push their entries
// into the same steps list, so one list shows the order of both sides.
class StartUp : public AppFixture {
 protected:
  // Runs Main; `afterStart` runs from the event loop once start-up is done
  // (or has ended in a quit).
  int RunMain(std::function<void()> afterStart) {
    return testsupport::RunMainGuarded(
        Main, [this] { return Has("done start-up") || Has("quit at start-up"); },
        [this, afterStart] {
          // The condition also holds after a quit at start-up, when there is no main window for a
          // test to act on. An empty afterStart is allowed.
          if (afterStart && !Has("quit at start-up")) afterStart();
        },
        50, 60000);
  }

  std::shared_ptr<fw::Window> Splash() {
    for (auto& w : fw::Windows())
      if (dynamic_cast<gStartupWindow*>(w.get())) return w;
    return nullptr;
  }
};

TEST_F(StartUp, RunsEveryStepInOrderThenQuitsThroughFileQuit) {
  // What each neighbour sees of the steps before it.
  Neighbours::CheckPrefsHook = [this] {
    steps.push_back("check prefs");
    EXPECT_EQ(G::cr, "\r");           // separators come first
    EXPECT_EQ(fw::WindowCount(), 0);  // before the splash
    EXPECT_EQ(AppleAbout()->Text(), "About Gleanmaster");
  };
  Neighbours::CheckInstallsHook = [this] {
    steps.push_back("install check");
    EXPECT_TRUE(Splash() != nullptr);
    // The hook takes the place of the real check, so it has to set this itself.
    // AnErrorBeforeTheToolPathsAreSetStopsWithAMessage shows a start-up that fails before this
    // point.
    Neighbours::gToolPathsSet = true;
  };
  std::vector<std::string> state;
  Neighbours::MainWindowOpener = [&] {
    steps.push_back("show main window");
    // The opener runs between two flags: the application is already marked as front, but start-up
    // does not count as done until the window is there.
    EXPECT_TRUE(G::gApplication_IsFront);
    EXPECT_FALSE(G::gDoneStartup);
    // A plain window, not ShellMainWindow, whose Event_CancelClose asks the quit question; the
    // expected steps below therefore hold no dialog entry.
    auto w = fw::Instance<fw::Window>();
    w->Title("main");
    return w;
  };
  int code = RunMain([&] {
    EXPECT_TRUE(G::gDoneStartup);
    EXPECT_EQ(G::gInstallCLI, (std::vector<fw::Text>{"Voidscout", "Carvelight", "CarvelightKinds",
                                                     "CarvelightMotifs"}));
    EXPECT_EQ(G::myurl, "Help.pdf");
    EXPECT_TRUE(Neighbours::gDrives() != nullptr);
    EXPECT_TRUE(G::gElfDataCentral != nullptr);
    App()->MenuBar()->FindItem("FileQuit")->Choose();
  });
  EXPECT_EQ(code, 0);
  // Some steps show up twice, once from a hook above and once from the trail itself: "install
  // check" comes from the hook and "check installs" follows it, as "main window" follows "show
  // main window". Comparing the whole list catches a lost, extra or moved step alike.
  const std::vector<std::string> want = {"drive list",        "install list",    "help name",
                                         "separators",        "byte strings",    "about caption",
                                         "check prefs",       "check prefs",     "splash",
                                         "install check",     "check installs",  "web check",
                                         "write prefs false", "write prefs",     "front",
                                         "show main window",  "main window",     "done start-up",
                                         "quit event GlmY",   "quit event TmnD", "preview removed",
                                         "remove preview"};
  EXPECT_EQ(steps, want);
}

TEST_F(StartUp, ClosingTheMainWindowAsksThenClosesWindowsBeforeTheHelpersAndPreviews) {
  // No window count can be -1, so the check for 0 also fails if the remover never ran.
  int windowsAtQuitEvent = -1;
  Neighbours::PreviewRemover = [&] {
    steps.push_back("preview removed");
    windowsAtQuitEvent = fw::WindowCount();
  };
  int code = RunMain([] { Neighbours::MainWindow()->Close(); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(windowsAtQuitEvent, 0);  // every window had closed
  const int question = IndexOf("dialog: " + L::kCaption_Areyousureyouwishtoquit());
  // Must stop the test here: a negative index for an absent question would pass the comparison
  // below.
  ASSERT_GE(question, 0);
  EXPECT_LT(question, IndexOf("quit event GlmY"));
  EXPECT_LT(IndexOf("quit event GlmY"), IndexOf("quit event TmnD"));
  EXPECT_LT(IndexOf("quit event TmnD"), IndexOf("preview removed"));
}

TEST_F(StartUp, TheHelperApplicationsAreToldToQuit) {
  const std::string folder = "/tmp/glm-app-helpers-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  sys::SetPrivateRuntimeFolder(folder);
  std::vector<std::string> received;
  sys::HelperListener preview("GlmY"), names("TmnD");
  // Joins the helper's code with the two strings received, which gives "GlmY Quit/Quit" for a
  // quit.
  preview.Received = [&](const std::string& c, const std::string& id) {
    received.push_back("GlmY " + c + "/" + id);
  };
  names.Received = [&](const std::string& c, const std::string& id) {
    received.push_back("TmnD " + c + "/" + id);
  };
  ASSERT_TRUE(preview.Listen());
  ASSERT_TRUE(names.Listen());
  EXPECT_EQ(RunMain([] { fw::Quit(0); }), 0);
  // Main may return before the listeners have handled what was sent, so the loop runs on until
  // both have reported.
  EXPECT_TRUE(fwtest::RunUntil([&] { return received.size() == 2; }));
  // The two listeners report independently, so their order is not part of the test.
  std::sort(received.begin(), received.end());
  EXPECT_EQ(received, (std::vector<std::string>{"GlmY Quit/Quit", "TmnD Quit/Quit"}));
  preview.Stop();
  names.Stop();
  sys::SetPrivateRuntimeFolder("");
  std::filesystem::remove_all(folder);
}

TEST_F(StartUp, CancelAtTheQuitQuestionKeepsRunningWithoutTheCloseEvent) {
  // False is the answer Cancel; ShellMainWindow then refuses to close.
  dialogAnswer = false;
  int code = RunMain([this] {
    App()->MenuBar()->FindItem("FileQuit")->Choose();
    // Gives a quit that was wrongly accepted the time to show itself.
    fwtest::RunFor(200);
    EXPECT_TRUE(Neighbours::MainWindow() != nullptr);
    EXPECT_FALSE(Has("quit event GlmY"));
    // Changed before quitting, so that a question asked now does not cancel the quit as well.
    dialogAnswer = true;
    fw::Quit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Has("quit event GlmY"));
}

TEST_F(StartUp, InstallWindowWithoutInstallQuitsAfterWritingPrefsWithoutMainWindow) {
  Neighbours::CheckInstallsHook = [this] {
    steps.push_back("install check");
    Neighbours::gToolPathsSet = true;
    G::gDoQuit = true;  // the install window closed without installing
  };
  int code = RunMain(nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Has("write prefs false"));
  EXPECT_TRUE(Has("quit at start-up"));
  EXPECT_FALSE(Has("main window"));
  EXPECT_FALSE(G::gApplication_IsFront);
  EXPECT_FALSE(G::gDoneStartup);
  for (const auto& s : steps) EXPECT_NE(s.rfind("dialog:", 0), 0u) << s;  // no quit question
  EXPECT_TRUE(Has("remove preview"));
}

TEST_F(StartUp, AnErrorBeforeTheToolPathsAreSetStopsWithAMessage) {
  Neighbours::CheckInstallsHook = [this] {
    steps.push_back("install check");
    // gToolPathsSet is not touched before the throw. The error has to end inside Main as a message
    // and gDoQuit, since the exit code is still 0.
    throw fw::NilObjectException();  // fails before its path step
  };
  int code = RunMain(nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(G::gDoQuit);
  EXPECT_TRUE(Has("dialog: " + L::kText_UnableToContinueDueToAnUnexpectedError()));
  EXPECT_FALSE(Has("web check"));  // the rest of the sequence was skipped
  EXPECT_FALSE(Has("main window"));
}

TEST_F(StartUp, TheInstallCheckSetsTheToolPaths) {
  // Without a hook the real check runs. It must also fill gCLIRoot, which the hooks in the other
  // tests leave alone.
  Neighbours::CheckInstallsHook = nullptr;
  int code = RunMain([] { fw::Quit(0); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Neighbours::gToolPathsSet);
  EXPECT_FALSE(G::gCLIRoot.empty());
  EXPECT_TRUE(Has("main window"));
}

TEST_F(StartUp, SplashStaysAfterAQuickStartAndClosesItselfDuringALongOne) {
  int code = RunMain([this] {
    // Longer than the splash timer's 3000 ms, so the timer has had its chance to close the window.
    fwtest::RunFor(3300);
    EXPECT_TRUE(Splash() != nullptr);  // start-up was done in time: stays until dismissed
    fw::Quit(0);
  });
  EXPECT_EQ(code, 0);

  // The "done start-up" of the first run would satisfy RunMain's condition at once in the second.
  steps.clear();
  // Left true, it would make the splash stay open as the About window does.
  G::gDoneStartup = false;
  // Starts as true, so that the test fails if the hook is not reached.
  bool splashDuringInstall = true;
  Neighbours::CheckInstallsHook = [&] {
    // A modal install window kept open for more than three seconds.
    fwtest::RunFor(3400);
    splashDuringInstall = Splash() != nullptr;
    Neighbours::gToolPathsSet = true;
  };
  code = RunMain([] { fw::Quit(0); });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(splashDuringInstall);
}

TEST_F(StartUp, ActivationFollowsTheApplication) {
  int code = RunMain([] {
    EXPECT_TRUE(G::gApplication_IsFront);
    // Made true first, so that the false after it is a real change whatever state the platform
    // began with.
    App()->Frontmost(true);
    App()->Frontmost(false);
    EXPECT_FALSE(G::gApplication_IsFront);
    App()->Frontmost(true);
    EXPECT_TRUE(G::gApplication_IsFront);
    fw::Quit(0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
