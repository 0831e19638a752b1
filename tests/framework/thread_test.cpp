// Cooperative threads on fibres, and modal loops that keep everything going.
#include "framework/thread.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <string>
#include <vector>

#include "framework/cooperative.h"
#include "framework/errors.h"
#include "framework/pushbutton.h"
#include "framework/timer.h"
#include "framework/window.h"
#include "fw_test_support.h"
#include "support/scoped_global.h"

namespace {

// Checks cooperative threads, whose bodies run in turns with the event loop and hand over control
// only where they yield, sleep, suspend or wait. Run puts a thread on the schedule, and the test
// then turns the loop with RunUntil, RunFor or a modal dialog so that the body advances. Because
// turns never overlap, bodies and tests share plain local variables without locks. TearDown ends
// the threads before it resets the framework, so no body is left suspended over windows that are
// gone.
class Threads : public ::testing::Test {
 protected:
  void TearDown() override {
    fw::detail::KillAllThreads();
    fwtest::ResetFramework();
  }
};

TEST_F(Threads, AMillionYieldsInterleaveWithTheEventLoop) {
  auto t = std::make_shared<fw::Thread>();
  long long passes = 0;
  int ticks = 0;
  bool sawEventLoop = false;
  t->onRun = [&](fw::Thread&) {
    // With a limit of 60 s for a million passes, one yield may take 60 microseconds on average. A
    // yield that waited even 1 ms would need 1000 s.
    for (int i = 0; i < 1000000; ++i) {
      ++passes;
      if (ticks > 0) sawEventLoop = true;
      fw::YieldToScheduler();
    }
  };
  fw::Timer tick;
  tick.Period(5);
  tick.onAction = [&](fw::Timer&) { ++ticks; };
  tick.Mode(2);
  t->Run();
  EXPECT_EQ(t->State(), fw::Thread::Running);
  EXPECT_TRUE(fwtest::RunUntil([&] { return t->State() == fw::Thread::NotRunning; }, 60000));
  EXPECT_EQ(passes, 1000000);
  EXPECT_TRUE(sawEventLoop);  // timers fired between passes
}

TEST_F(Threads, BodySwitchesOnlyAtYields) {
  std::vector<std::string> trace;
  auto a = std::make_shared<fw::Thread>();
  auto b = std::make_shared<fw::Thread>();
  // Equal priorities, so that neither thread gets more turns than the other and the trace is
  // predictable.
  a->Priority(1);
  b->Priority(1);
  a->onRun = [&](fw::Thread&) {
    trace.push_back("a1");
    trace.push_back("a2");
    fw::YieldToScheduler();
    trace.push_back("a3");
  };
  b->onRun = [&](fw::Thread&) {
    trace.push_back("b1");
    fw::YieldToScheduler();
    trace.push_back("b2");
  };
  a->Run();
  b->Run();
  EXPECT_TRUE(trace.empty());  // Run only schedules
  fwtest::RunUntil([&] { return a->State() == 4 && b->State() == 4; });
  // a keeps its turn up to the yield, so a2 directly follows a1. Then b runs to its own yield, and
  // each finishes on its second turn.
  EXPECT_EQ(trace, (std::vector<std::string>{"a1", "a2", "b1", "a3", "b2"}));
}

TEST_F(Threads, RunWhileRunningDoesNothingAndReRunStartsAnew) {
  auto t = std::make_shared<fw::Thread>();
  int runs = 0;
  t->onRun = [&](fw::Thread&) {
    ++runs;
    for (int i = 0; i < 5; ++i) fw::YieldToScheduler();
  };
  t->Run();
  // The thread already counts as running from the first call, so the body is not queued a second
  // time.
  t->Run();
  fwtest::RunUntil([&] { return t->State() == fw::Thread::NotRunning; });
  EXPECT_EQ(runs, 1);
  t->Run();
  fwtest::RunUntil([&] { return t->State() == fw::Thread::NotRunning; });
  EXPECT_EQ(runs, 2);
}

// Kill ends a suspended body by unwinding its stack, which runs the destructors of its locals.
// CatchAll has to let that unwinding through: if it stopped there, the killed body would go on and
// set pastLoop.
TEST_F(Threads, KillUnwindsThroughTheCatchAllHelper) {
  struct Guard {
    bool* flag;
    ~Guard() { *flag = true; }
  };
  bool unwound = false, pastLoop = false, swallowed = false;
  auto t = std::make_shared<fw::Thread>();
  t->onRun = [&](fw::Thread&) {
    fw::CatchAll(
        [&] {
          Guard g{&unwound};
          for (;;) fw::YieldToScheduler();
        },
        [&] { swallowed = true; });
    pastLoop = true;
  };
  t->Run();
  // Lets the body reach its endless loop first; killed before its first turn, it would have no
  // Guard to destroy.
  fwtest::RunFor(20);
  t->Kill();
  EXPECT_EQ(t->State(), fw::Thread::NotRunning);
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(swallowed);  // the unwinding is not a runtime error
  EXPECT_FALSE(pastLoop);
  // Checked without another turn of the loop: the fibre is gone by the time Kill returns.
  EXPECT_EQ(fw::detail::LiveThreadCount(), 0);
}

TEST_F(Threads, SleepSuspendAndResume) {
  auto t = std::make_shared<fw::Thread>();
  QElapsedTimer clock;
  qint64 slept = 0;
  bool done = false;
  t->onRun = [&](fw::Thread& self) {
    clock.start();
    self.Sleep(50);
    slept = clock.elapsed();
    self.Suspend();
    done = true;
  };
  t->Run();
  fwtest::RunUntil([&] { return t->State() == fw::Thread::Suspended; });
  // The sleep was 50 ms; the margin of 5 ms allows for timer rounding.
  EXPECT_GE(slept, 45);
  fwtest::RunFor(30);
  // Turning the loop does not wake a suspended thread; it takes Resume.
  EXPECT_FALSE(done);
  t->Resume();
  EXPECT_TRUE(fwtest::RunUntil([&] { return done; }));
}

TEST_F(Threads, ErrorsEscapingABodyGoToTheUnhandledHook) {
  int reported = 0;
  testsupport::ScopedValue keep(fw::UnhandledErrorHook, [&](std::exception_ptr) { ++reported; });
  auto t = std::make_shared<fw::Thread>();
  // The error ends this thread and reaches the hook once, while the test's event loop goes on.
  t->onRun = [](fw::Thread&) { throw fw::OutOfBoundsException(); };
  t->Run();
  fwtest::RunUntil([&] { return t->State() == fw::Thread::NotRunning; });
  EXPECT_EQ(reported, 1);
}

// Sets result before closing, since the code that waits in ShowModal reads it from the closed
// window. That caller must hold a shared pointer to the window until then.
class DialogWindow : public fw::Window {
 public:
  bool result = false;
  void Layout() override { SetSize(200, 100); }
  void CreateControls() override {
    auto ok = Add<fw::PushButton>("PushButton1");
    ok->Default(true);
    ok->onAction = [this](fw::PushButton&) {
      result = true;
      Close();
    };
  }
};

// Three parties take turns here: t waits in ShowModal, other counts its turns while the dialog is
// open, and the user timer presses the button.
TEST_F(Threads, ThreadShowsAModalDialogAndWaitsForTheAnswer) {
  auto t = std::make_shared<fw::Thread>();
  std::shared_ptr<DialogWindow> dialog;
  bool answer = false;
  int turnsWhileOpen = 0;
  auto other = std::make_shared<fw::Thread>();
  other->onRun = [&](fw::Thread&) {
    for (;;) {
      if (dialog && dialog->IsOpen()) ++turnsWhileOpen;
      fw::YieldToScheduler();
    }
  };
  t->onRun = [&](fw::Thread&) {
    dialog = fw::New<DialogWindow>();
    dialog->ShowModal();
    answer = dialog->result;
  };
  other->Run();
  t->Run();
  // The modal loop runs on the main stack; the answer comes from inside it,
  // as a click would.
  int stateWhileOpen = -1, turnsSeen = 0;
  fw::Timer user;
  user.Period(30);
  user.onAction = [&](fw::Timer& self) {
    // Early ticks can come before t has made the dialog or entered its modal loop, so the press
    // waits for both.
    if (!dialog || !dialog->IsModal()) return;
    // Copied before the press, because closing the dialog lets t go on and both values then
    // change.
    stateWhileOpen = t->State();
    turnsSeen = turnsWhileOpen;
    // Off before the press, so no later tick looks for a button in a closed window.
    self.Mode(0);
    dialog->Get<fw::PushButton>("PushButton1")->Push();
  };
  user.Mode(2);
  EXPECT_TRUE(fwtest::RunUntil([&] { return t->State() == fw::Thread::NotRunning; }));
  EXPECT_EQ(stateWhileOpen, fw::Thread::Waiting);
  EXPECT_GT(turnsSeen, 0);  // other threads keep running meanwhile
  EXPECT_TRUE(answer);
  // other never ends by itself and refers to this test's locals, so it is ended before they go out
  // of scope.
  other->Kill();
}

TEST_F(Threads, ModalLoopFiresAnotherWindowsOneShotTimerAndResumesAThread) {
  class SplashWindow : public fw::Window {
   public:
    bool fired = false;
    void CreateControls() override {
      auto t = Add<fw::Timer>("Timer1");
      // Due 300 ms before the dialog is answered at 3300 ms, so only the modal loop can have fired
      // it.
      t->Period(3000);
      t->Mode(1);
      t->onAction = [this](fw::Timer&) {
        fired = true;
        Close();
      };
    }
  };
  auto splash = fw::New<SplashWindow>();
  auto dialog = fw::New<DialogWindow>();
  int threadPasses = 0;
  auto worker = std::make_shared<fw::Thread>();
  worker->onRun = [&](fw::Thread& self) {
    for (;;) {
      ++threadPasses;
      self.Sleep(100);
    }
  };
  worker->Run();
  bool closedBySplashTimer = false;
  // Scheduled before ShowModal, which holds this function until the dialog has closed.
  QTimer::singleShot(3300, [&] {
    closedBySplashTimer = splash->fired && !splash->IsOpen();
    dialog->Get<fw::PushButton>("PushButton1")->Push();
  });
  QElapsedTimer clock;
  clock.start();
  dialog->ShowModal();  // nested loop, open for more than 3 s
  EXPECT_GE(clock.elapsed(), 3000);
  EXPECT_TRUE(closedBySplashTimer);
  EXPECT_TRUE(dialog->result);
  // A sleep of 100 ms gives about 33 passes in 3300 ms; asking for 20 allows for a slow machine.
  EXPECT_GE(threadPasses, 20);
  worker->Kill();
}

TEST_F(Threads, CooperativeSeam) {
  EXPECT_FALSE(fw::InFiber());
  bool flag = false;
  QTimer::singleShot(20, [&] { flag = true; });
  fw::WaitUntil([&] { return flag; });  // nested loop on the main stack
  EXPECT_TRUE(flag);

  auto t = std::make_shared<fw::Thread>();
  bool inFiber = false, waited = false, later = false;
  t->onRun = [&](fw::Thread&) {
    inFiber = fw::InFiber();
    // Inside a fibre the wait must let the main loop go on, because the timer that sets later
    // fires there.
    fw::WaitUntil([&] { return later; });
    waited = true;
  };
  t->Run();
  QTimer::singleShot(30, [&] { later = true; });
  EXPECT_TRUE(fwtest::RunUntil([&] { return waited; }));
  EXPECT_TRUE(inFiber);
}

}  // namespace
