// The idle application sleeps: waits are not polled at a high rate and a
// progress bar animates only while it is busy and can be seen working.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include "framework/cooperative.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/thread.h"
#include "framework/window.h"
#include "fw_test_support.h"

namespace {

class Idle : public ::testing::Test {
 protected:
  void TearDown() override {
    fw::detail::KillAllThreads();
    fwtest::ResetFramework();
  }
};

// A wait of a second for a flag that an event sets: a poll every few
// milliseconds tested it hundreds of times; now it is tested when the loop
// is about to sleep and by a slow poll.
constexpr int kWaitMs = 1000;
constexpr int kFewTests = 100;

TEST_F(Idle, AWaitingThreadIsNotPolled) {
  bool flag = false;
  int tests = 0;
  bool resumed = false;
  auto t = std::make_shared<fw::Thread>();
  QEventLoop loop;  // sleeps between events, unlike a test's polling loop
  t->onRun = [&](fw::Thread&) {
    fw::WaitUntil([&] {
      ++tests;
      return flag;
    });
    resumed = true;
    loop.quit();
  };
  t->Run();
  QTimer::singleShot(kWaitMs, [&] { flag = true; });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
  ASSERT_TRUE(resumed);
  EXPECT_LT(tests, kFewTests);
}

TEST_F(Idle, AWaitOnTheMainStackIsNotPolled) {
  bool flag = false;
  int tests = 0;
  QTimer::singleShot(kWaitMs, [&] { flag = true; });
  fw::WaitUntil([&] {
    ++tests;
    return flag;
  });
  EXPECT_TRUE(flag);
  EXPECT_LT(tests, kFewTests);
}

// A wait on the main stack whose condition comes true while a nested loop
// runs inside it returns once that loop ends, without waking it meanwhile.
TEST_F(Idle, AWaitDoneWhileANestedLoopRunsDoesNotWakeIt) {
  bool flag = false;
  int tests = 0;
  int testsDuringInner = -1;
  QTimer::singleShot(10, [&] {
    flag = true;
    const int before = tests;
    QEventLoop inner;  // a modal dialog the user answers a second later
    QTimer::singleShot(kWaitMs, &inner, &QEventLoop::quit);
    inner.exec();
    testsDuringInner = tests - before;
  });
  fw::WaitUntil([&] {
    ++tests;
    return flag;
  });
  EXPECT_LT(testsDuringInner, kFewTests);
}

class BarWindow : public fw::Window {
 public:
  void Layout() override { SetSize(300, 100); }
  void CreateControls() override {
    bar = Add<fw::ProgressBar>("ProgressBar1");
    bar->SetBounds(10, 10, 280, 20);
  }
  std::shared_ptr<fw::ProgressBar> bar;
};

class DialogWindow : public fw::Window {
 public:
  void Layout() override { SetSize(200, 100); }
  void CreateControls() override {
    auto ok = Add<fw::PushButton>("PushButton1");
    ok->onAction = [this](fw::PushButton&) { Close(); };
  }
};

// Counts the paint events of one widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* w) : QObject(w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

int PaintsWithin(QWidget* w, int ms) {
  auto* counter = new PaintCounter(w);
  fwtest::RunFor(ms);
  const int n = counter->paints;
  delete counter;
  return n;
}

TEST_F(Idle, ABarStopsRepaintingWhenItIsNoLongerBusy) {
  auto w = fw::New<BarWindow>();
  QWidget* bar = w->bar->Widget();
  ASSERT_NE(bar, nullptr);
  w->bar->Maximum(0);
  fwtest::RunFor(200);
  // Busy: the style animates it (some styles may not; then there is
  // nothing to stop).
  const int busy = PaintsWithin(bar, kWaitMs);
  w->bar->Maximum(100);
  w->bar->Value(0);
  fwtest::RunFor(200);
  EXPECT_LE(PaintsWithin(bar, kWaitMs), 2) << busy << " paints a second while busy";
}

TEST_F(Idle, ABusyBarStandsStillBehindAModalWindow) {
  auto w = fw::New<BarWindow>();
  QWidget* bar = w->bar->Widget();
  w->bar->Maximum(0);
  fwtest::RunFor(200);
  const int busy = PaintsWithin(bar, kWaitMs);
  int whileBlocked = -1;
  auto dialog = fw::New<DialogWindow>();
  QTimer::singleShot(200, [&] {
    whileBlocked = PaintsWithin(bar, kWaitMs);
    dialog->Get<fw::PushButton>("PushButton1")->Push();
  });
  dialog->ShowModal();
  ASSERT_GE(whileBlocked, 0);
  EXPECT_LE(whileBlocked, 2) << busy << " paints a second while busy";
  // Busy again once the dialog has gone.
  auto* q = static_cast<QProgressBar*>(bar);
  EXPECT_EQ(q->minimum(), 0);
  EXPECT_EQ(q->maximum(), 0);
  if (busy > 5) EXPECT_GT(PaintsWithin(bar, kWaitMs), 5);
}

}  // namespace
