// Timer modes, re-arming and period changes.
#include "framework/timer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "framework/cooperative.h"
#include "fw_test_support.h"

namespace {

// Checks how a timer's mode and period decide when its action runs: mode 0 is off, 1 fires once
// and 2 repeats. Each test sets both, turns the event loop and counts the calls; where a count
// must not grow further, the loop is run a little longer before a last check. The action receives
// the timer itself, so it can re-arm it, stop it or change its period from inside.
class TimerModes : public ::testing::Test {
 protected:
  void TearDown() override { fwtest::ResetFramework(); }
};

TEST_F(TimerModes, SingleFiresOnceAndTurnsItselfOffBeforeTheAction) {
  auto t = std::make_shared<fw::Timer>();
  int fired = 0;
  int modeInAction = -1;
  t->onAction = [&](fw::Timer& s) {
    ++fired;
    // Already 0, because the timer is switched off before the action runs. Were it done
    // afterwards, it would undo a Mode(1) set by the action.
    modeInAction = s.Mode();
  };
  t->Period(20);
  t->Mode(1);
  fwtest::RunFor(150);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(modeInAction, 0);
  EXPECT_EQ(t->Mode(), 0);
}

TEST_F(TimerModes, ActionCanReArmASingleTimer) {
  auto t = std::make_shared<fw::Timer>();
  int fired = 0;
  t->onAction = [&](fw::Timer& s) {
    // The first two calls re-arm the timer and the third does not, so the count stays at 3.
    if (++fired < 3) s.Mode(1);
  };
  t->Period(10);
  t->Mode(1);
  EXPECT_TRUE(fwtest::RunUntil([&] { return fired == 3; }));
  fwtest::RunFor(60);
  EXPECT_EQ(fired, 3);
}

TEST_F(TimerModes, RepeatingFiresUntilSwitchedOff) {
  auto t = std::make_shared<fw::Timer>();
  int fired = 0;
  t->onAction = [&](fw::Timer& s) {
    if (++fired == 4) s.Mode(0);
  };
  t->Period(10);
  t->Mode(2);
  EXPECT_TRUE(fwtest::RunUntil([&] { return fired == 4; }));
  fwtest::RunFor(60);
  EXPECT_EQ(fired, 4);
}

TEST_F(TimerModes, SettingModeOneReArmsTheCountdown) {
  auto t = std::make_shared<fw::Timer>();
  int fired = 0;
  t->onAction = [&](fw::Timer&) { ++fired; };
  t->Period(400);
  t->Mode(1);
  fwtest::RunFor(250);
  t->Mode(1);  // starts again: 400 ms from now
  // By the end of this wait 500 ms have passed since the first arming but only 250 since the
  // second. Without the restart the 400 ms timer would have fired.
  fwtest::RunFor(250);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(fwtest::RunUntil([&] { return fired == 1; }));
}

TEST_F(TimerModes, SettingPeriodRestartsARunningCountdown) {
  auto t = std::make_shared<fw::Timer>();
  int fired = 0;
  t->onAction = [&](fw::Timer& s) {
    ++fired;
    // Without this the period would stay at 1 ms and the 100 ms run below would count many more
    // calls.
    s.Period(3000);  // as a poller sets its period back inside the Action
  };
  t->Period(3000);
  t->Mode(2);
  fwtest::RunFor(30);
  QElapsedTimer clock;
  clock.start();
  t->Period(1);  // tick at once
  EXPECT_TRUE(fwtest::RunUntil([&] { return fired == 1; }));
  EXPECT_LT(clock.elapsed(), 2500);  // well before the 3 s period
  fwtest::RunFor(100);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(t->Mode(), 2);
}

TEST_F(TimerModes, OffTimerIgnoresPeriodChanges) {
  auto t = std::make_shared<fw::Timer>();
  int fired = 0;
  t->onAction = [&](fw::Timer&) { ++fired; };
  t->Mode(0);
  // A new period restarts only a countdown that is running; it does not switch the timer on.
  t->Period(5);
  fwtest::RunFor(50);
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(t->Running());
}

}  // namespace

namespace {

// Each action waits 50 ms in a nested loop while the period is 5 ms, so some ten ticks could fall
// due meanwhile. If one of them started the action again, depth would reach 2.
TEST_F(TimerModes, AnActionWaitingInANestedLoopIsNotReEntered) {
  auto t = std::make_shared<fw::Timer>();
  int depth = 0, deepest = 0, runs = 0;
  t->onAction = [&](fw::Timer& s) {
    ++depth;
    deepest = std::max(deepest, depth);
    QElapsedTimer clock;
    clock.start();
    fw::WaitUntil([&] { return clock.elapsed() >= 50; });  // e.g. a synchronous shell
    --depth;
    if (++runs == 3) s.Mode(0);
  };
  t->Period(5);
  t->Mode(2);
  EXPECT_TRUE(fwtest::RunUntil([&] { return runs == 3; }));
  EXPECT_EQ(deepest, 1);
}

}  // namespace
