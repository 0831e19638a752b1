// The application object's event loop and the quit sequence.
#include <gtest/gtest.h>

#include <QTimer>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/thread.h"
#include "framework/window.h"
#include "fw_test_support.h"

namespace {

// Runs the application's event loop for real and checks in what order a quit reaches the windows
// and the application, and which code Run returns. VetoWindow and TestApp append to the shared log
// from their event overrides, and the quit tests compare the whole log, so a missing, extra or
// reordered event fails. Work that must happen inside the loop goes into the open callback, which
// Event_Open calls once Run is under way. The last test needs neither log nor loop and calls
// Frontmost directly.
std::vector<std::string> log;

class VetoWindow : public fw::Window {
 public:
  bool veto = false;
  std::string name = "w";
  bool Event_CancelClose(bool quitting) override {
    log.push_back("cancelclose " + name + (quitting ? " quitting" : ""));
    // True refuses the quit. The request is logged first, so a refused one still shows in the log.
    return veto;
  }
  void Event_Close() override {
    log.push_back("close " + name);
    // During a quit this changes nothing: the first test still gets 3 from Run, not 7.
    fw::Quit(7);  // a window that quits when it closes, as the main window does
  }
};

class TestApp : public fw::Application {
 public:
  std::function<void()> open;
  void Event_Open() override {
    log.push_back("app open");
    if (open) open();
  }
  void Event_Close() override { log.push_back("app close"); }
};

class QuitSequence : public ::testing::Test {
 protected:
  void SetUp() override { log.clear(); }
  void TearDown() override { fwtest::ResetFramework(); }
};

TEST_F(QuitSequence, AsksEveryWindowThenClosesThemThenTheApp) {
  TestApp app;
  std::shared_ptr<VetoWindow> a, b;
  app.open = [&] {
    a = fw::New<VetoWindow>();
    a->name = "a";
    b = fw::New<VetoWindow>();
    b->name = "b";
    // Quit only makes the request and returns; the sequence starts later, so "after quit" comes
    // before the first cancelclose.
    fw::Quit(3);
    log.push_back("after quit");
  };
  int code = app.Run();
  EXPECT_EQ(code, 3);
  // The window opened last is asked and closed first, and none is closed until both have agreed.
  std::vector<std::string> want = {
      "app open", "after quit", "cancelclose b quitting", "cancelclose a quitting", "close b",
      "close a",  "app close"};
  EXPECT_EQ(log, want);
  EXPECT_EQ(fw::WindowCount(), 0);
}

TEST_F(QuitSequence, CancelCloseVetoesAndTheAppKeepsRunning) {
  TestApp app;
  std::shared_ptr<VetoWindow> w;
  app.open = [&] {
    w = fw::New<VetoWindow>();
    w->veto = true;
    fw::Quit(1);
    // Once the veto has happened, allow the next quit.
    QTimer::singleShot(50, [&] {
      log.push_back("still running");
      EXPECT_TRUE(w->IsOpen());
      w->veto = false;
      fw::Quit(2);
    });
  };
  int code = app.Run();
  // The refused request's code 1 is dropped, and the second request supplies the result.
  EXPECT_EQ(code, 2);
  std::vector<std::string> want = {"app open",      "cancelclose w quitting",
                                   "still running", "cancelclose w quitting",
                                   "close w",       "app close"};
  EXPECT_EQ(log, want);
}

TEST_F(QuitSequence, QuitFromAModalDialogEndsItsLoopAndCodeContinues) {
  TestApp app;
  app.open = [&] {
    auto dialog = fw::New<VetoWindow>();
    dialog->name = "dialog";
    // Fires inside ShowModal's nested loop, so the quit must end that loop before the code after
    // it can go on.
    QTimer::singleShot(20, [] { fw::Quit(4); });
    dialog->ShowModal();
    log.push_back("after modal");
    fw::Quit(9);  // a second quit does nothing
  };
  EXPECT_EQ(app.Run(), 4);
  // "app close" precedes "after modal" because Event_Open is still held in ShowModal while the
  // quit runs its course.
  std::vector<std::string> want = {"app open", "cancelclose dialog quitting", "close dialog",
                                   "app close", "after modal"};
  EXPECT_EQ(log, want);
}

TEST_F(QuitSequence, QuitFromACooperativeThread) {
  TestApp app;
  auto t = std::make_shared<fw::Thread>();
  t->onRun = [](fw::Thread&) {
    for (int i = 0; i < 10; ++i) fw::YieldToScheduler();
    log.push_back("thread quits");
    fw::Quit(5);
    log.push_back("thread goes on");
  };
  app.open = [&] { t->Run(); };
  EXPECT_EQ(app.Run(), 5);
  std::vector<std::string> want = {"app open", "thread quits", "thread goes on", "app close"};
  EXPECT_EQ(log, want);
}

TEST_F(QuitSequence, ActivationHookRaisesActivateAndDeactivateOnChanges) {
  struct ActiveApp : fw::Application {
    std::vector<std::string> seen;
    void Event_Activate() override { seen.push_back("activate"); }
    void Event_Deactivate() override { seen.push_back("deactivate"); }
  } app;
  app.Frontmost(true);
  // No change from the call before, so no second activate is raised.
  app.Frontmost(true);
  app.Frontmost(false);
  EXPECT_EQ(app.seen, (std::vector<std::string>{"activate", "deactivate"}));
  EXPECT_FALSE(app.Frontmost());
}

}  // namespace
