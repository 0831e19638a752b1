// A run step ended by the catch-all ends its run visibly.
#include "framework/run_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/window.h"
#include "fw_test_support.h"

namespace {

class ProgressWindow : public fw::Window {
 public:
  void Layout() override { SetSize(200, 80); }
};

// A run as the work windows keep one: a flag, a progress window, messages.
struct FakeRun {
  bool executing = false;
  std::shared_ptr<ProgressWindow> progress;
  std::vector<std::string> messages;
  bool endThrows = false;
  fw::RunGuard guard{[this] { return executing; },
                     [this](const std::string& error) {
                       executing = false;
                       if (progress) progress->Close();
                       messages.push_back("step failed: " + error);
                       if (endThrows) throw fw::NilObjectException("in the end");
                     }};
  void Start() {
    executing = true;
    progress = fw::New<ProgressWindow>();
  }
};

class RunGuardTest : public ::testing::Test {
 protected:
  void TearDown() override { fwtest::ResetFramework(); }
};

TEST_F(RunGuardTest, AFailedStepEndsTheRunOnce) {
  struct Case {
    const char* name;
    bool running;
    bool throws;
    bool endThrows;
    int ends;
  };
  const Case cases[] = {
      {"a step of a running run fails", true, true, false, 1},
      {"the end itself fails", true, true, true, 1},
      {"a step after the run has ended fails", false, true, false, 0},
      {"a step that succeeds", true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRun run;
    run.endThrows = c.endThrows;
    run.Start();
    if (!c.running) run.executing = false;
    bool after = false;
    const int got = run.guard.Step([&] {
      run.progress->Title("50 %");  // the run's state has changed
      if (c.throws) throw fw::OutOfBoundsException("device gone");
      after = true;
      return 7;
    });
    EXPECT_EQ(got, c.throws ? 0 : 7);
    EXPECT_EQ(after, !c.throws);
    EXPECT_EQ(run.guard.Ended(), c.ends);
    if (c.ends) {
      EXPECT_FALSE(run.executing);
      EXPECT_FALSE(run.progress->IsOpen());
      ASSERT_EQ(run.messages.size(), 1u);
      EXPECT_EQ(run.messages[0], "step failed: device gone");
    } else {
      EXPECT_TRUE(run.messages.empty());
      EXPECT_EQ(run.progress->IsOpen(), true);
    }
    // A failing step once the run is over changes nothing.
    run.executing = false;
    run.guard.Step([] { throw fw::NilObjectException(); });
    EXPECT_EQ(run.guard.Ended(), c.ends);
  }
}

TEST_F(RunGuardTest, AStepThatFailsInsideTheEndDoesNotEndTheRunAgain) {
  bool executing = true;
  int ends = 0;
  fw::RunGuard* self = nullptr;
  fw::RunGuard guard{[&] { return executing; },
                     [&](const std::string&) {
                       ++ends;
                       // A modal message box's loop delivers more tool output
                       // before the flag is cleared: its step fails too.
                       self->Step([] { throw fw::NilObjectException(); });
                       executing = false;
                     }};
  self = &guard;
  guard.Step([] { throw fw::NilObjectException(); });
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(executing);
  EXPECT_EQ(guard.Ended(), 1);
}

TEST_F(RunGuardTest, ACatchAllWithTheGuardsOnErrorEndsTheRunOnceItHasReturned) {
  FakeRun run;
  run.Start();
  for (int i = 0; i < 2; ++i)  // two failing steps before the loop runs: one end
    fw::CatchAll([&] { throw fw::TypeMismatchException("bad line"); }, run.guard.OnError());
  EXPECT_TRUE(run.executing) << "ended from the event loop, not inside the catch";
  ASSERT_TRUE(fwtest::RunUntil([&] { return !run.executing; }, 30000));
  EXPECT_FALSE(run.progress->IsOpen());
  EXPECT_EQ(run.messages, (std::vector<std::string>{"step failed: bad line"}));
  EXPECT_EQ(run.guard.Ended(), 1);

  // A guard that is gone by then ends nothing.
  auto gone = std::make_unique<FakeRun>();
  gone->Start();
  fw::CatchAll([&] { throw fw::NilObjectException(); }, gone->guard.OnError());
  gone.reset();
  fwtest::RunFor(50);
}

// A run whose handlers must not open a dialog: its steps go through Step and
// still end it from the event loop.
TEST_F(RunGuardTest, AGuardThatEndsFromTheEventLoopEndsItsRunOnceTheStepHasReturned) {
  bool executing = true;
  std::vector<std::string> messages;
  auto guard = std::make_unique<fw::RunGuard>([&] { return executing; },
                                              [&](const std::string& error) {
                                                executing = false;
                                                messages.push_back("step failed: " + error);
                                              },
                                              fw::RunGuard::Ending::FromEventLoop);
  for (int i = 0; i < 2; ++i)  // two failing steps before the loop runs: one end
    guard->Step([] { throw fw::TypeMismatchException("bad line"); });
  EXPECT_TRUE(executing) << "ended from the event loop, not inside the step";
  ASSERT_TRUE(fwtest::RunUntil([&] { return !executing; }, 30000));
  EXPECT_EQ(messages, (std::vector<std::string>{"step failed: bad line"}));
  EXPECT_EQ(guard->Ended(), 1);

  // A guard that is gone by then ends nothing.
  executing = true;
  guard->Step([] { throw fw::NilObjectException(); });
  guard.reset();
  fwtest::RunFor(50);
  EXPECT_TRUE(executing);
}

}  // namespace
