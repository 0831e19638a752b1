// The progress window: what each setter shows and the one-second throttle.
#include <gtest/gtest.h>

#include "foundation/TextFormatting.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/statictext.h"
#include "framework/testing/fw_test_support.h"
#include "framework/window.h"
#include "scan/DriveRetroveProgressWindow.h"

namespace G = gBrambletideGlobals1;

namespace {

// The window reads its time from `now` through the clock hook, so tests step over the one-second
// throttle by adding to `now` and never sleep. Each test gets a fixture object of its own, hence a
// new window and a clock back at 1000.
class ProgressWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the window is made, so no time it reads comes from the real clock.
    DriveRetroveProgressWindow::ClockHook = [this] { return now; };
    w = fw::New<DriveRetroveProgressWindow>();
  }
  void TearDown() override {
    // The hook holds this fixture's address, so it must be gone before the fixture is destroyed.
    DriveRetroveProgressWindow::ClockHook = nullptr;
    fwtest::ResetFramework();
  }
  std::string Text(const char* name) { return w->Get<fw::StaticText>(name)->Text(); }

  // In seconds. 1000 and 1001 are exact as doubles, so a step of 1.0 tests the throttle's limit
  // without rounding.
  double now = 1000;
  std::shared_ptr<DriveRetroveProgressWindow> w;
};

TEST_F(ProgressWindow, StartsAsLaidOut) {
  EXPECT_TRUE(w->IsOpen());
  EXPECT_EQ(w->Title(), "Retrove");
  EXPECT_EQ(w->Width(), 400);
  EXPECT_EQ(w->Height(), 170);
  EXPECT_EQ(Text("status"), "Preparing");
  EXPECT_EQ(Text("bytecount"), "-");
  EXPECT_EQ(Text("maxcount"), "-");
  EXPECT_EQ(Text("filecount"), "0");
  EXPECT_EQ(Text("badblockcount"), "0");
  EXPECT_EQ(w->ProgressBar1->Maximum(), 0);
  EXPECT_TRUE(w->PushButton1->Cancel());
  EXPECT_FALSE(w->PushButton1->Default());
  EXPECT_FALSE(w->cancelled);
}

TEST_F(ProgressWindow, EachThrottledItemShowsFirstAndThenOncePerSecondOnItsOwn) {
  // Needed before the byte count: with no total set, 2048 would be held to zero.
  w->SetTotalSize(1e9);
  w->SetStatus("one");
  w->SetFileCount(1234);
  w->SetProgressValue(5);
  w->SetByteCount(2048);
  // Shown at once, and none held the others back.
  EXPECT_EQ(Text("status"), "one");
  EXPECT_EQ(Text("filecount"), "1,234");
  EXPECT_EQ(w->ProgressBar1->Value(), 5);
  EXPECT_EQ(Text("bytecount"), G::Str_FormatByteCount(2048));

  now += 1.0;  // exactly one second later is still too soon
  w->SetStatus("two");
  w->SetFileCount(2);
  w->SetProgressValue(6);
  w->SetByteCount(4096);
  EXPECT_EQ(Text("status"), "one");
  EXPECT_EQ(Text("filecount"), "1,234");
  EXPECT_EQ(w->ProgressBar1->Value(), 5);
  EXPECT_EQ(Text("bytecount"), G::Str_FormatByteCount(2048));

  // Now 1.01 seconds after the shown update at 1000. The calls turned away at 1001 must not have
  // renewed the stamp, or "three" would come only 0.01 seconds after it and be dropped.
  now += 0.01;
  w->SetStatus("three");
  EXPECT_EQ(Text("status"), "three");
  // Each item keeps its own time: the file count is due as well.
  w->SetFileCount(3);
  EXPECT_EQ(Text("filecount"), "3");
}

TEST_F(ProgressWindow, ByteCountIsHeldToTheTotalAndZeroClearsAtOnce) {
  struct Case {
    double total, bytes;
    std::string shown;
  };
  const Case cases[] = {
      {1000000, 2000000, G::Str_FormatByteCount(1000000)},
      {1000000, 1000000, G::Str_FormatByteCount(1000000)},
      {1000000, 999, G::Str_FormatByteCount(999)},
  };
  for (const auto& c : cases) {
    // Two seconds take each case past the throttle, so only the limit decides the text: 2,000,000
    // bytes of 1,000,000 show as 1,000,000, while 999 shows as it is.
    now += 2;
    w->SetTotalSize(c.total);
    w->SetByteCount(c.bytes);
    EXPECT_EQ(Text("bytecount"), c.shown) << c.bytes;
    EXPECT_EQ(Text("maxcount"), G::Str_FormatByteCount(c.total));
  }
  w->SetByteCount(0);  // right after a shown count
  EXPECT_EQ(Text("bytecount"), "");
  w->SetByteCount(10);  // the non-zero count still waits for its second
  EXPECT_EQ(Text("bytecount"), "");
  // A zero total clears the text but keeps the limit.
  w->SetTotalSize(0);
  EXPECT_EQ(Text("maxcount"), "");
  now += 2;
  w->SetByteCount(5e6);
  EXPECT_EQ(Text("bytecount"), G::Str_FormatByteCount(1000000));
}

TEST_F(ProgressWindow, WithoutATotalEveryCountShowsAsZeroBytes) {
  // The limit starts at zero, so 12345 is cut to 0 and then formatted.
  w->SetByteCount(12345);
  EXPECT_EQ(Text("bytecount"), G::Str_FormatByteCount(0));
}

TEST_F(ProgressWindow, UnthrottledSettersShowEveryCall) {
  w->SetBadBlockCount(1);
  w->SetBadBlockCount(7);
  EXPECT_EQ(Text("badblockcount"), "7");
  w->SetProgressMaximum(100);
  w->SetProgressMaximum(50);
  EXPECT_EQ(w->ProgressBar1->Maximum(), 50);
  w->SetProgressMaximum(50);
  EXPECT_EQ(w->ProgressBar1->Maximum(), 50);
}

TEST_F(ProgressWindow, FractionalCountHasItsOwnThrottle) {
  w->SetFileCount(1);
  // Both setters write the same label at the same time. With a shared stamp the label would still
  // read "1".
  w->SetFileCountFractional(1234, 5678);
  EXPECT_EQ(Text("filecount"), "1,234/5,678");
}

TEST_F(ProgressWindow, ClockSetBackHoldsUpdatesUntilItPassesTheStampAgain) {
  w->SetStatus("first");
  // The stamp stays at 1000 while the clock goes to 900, then 1000.5, which is only half a second
  // past it, and at last 1001.1, which is late enough.
  now -= 100;
  w->SetStatus("second");
  EXPECT_EQ(Text("status"), "first");
  now += 100.5;
  w->SetStatus("third");
  EXPECT_EQ(Text("status"), "first");
  now += 0.6;
  w->SetStatus("fourth");
  EXPECT_EQ(Text("status"), "fourth");
}

TEST_F(ProgressWindow, StopOnlySetsTheFlagAndClosedWindowsIgnoreSetters) {
  w->PushButton1->Push();
  w->PushButton1->Push();
  EXPECT_TRUE(w->cancelled);
  EXPECT_TRUE(w->IsOpen());
  w->Close();
  EXPECT_FALSE(w->IsOpen());
  // `w` still owns the object after Close, so these calls reach a closed window and not a freed
  // one.
  EXPECT_NO_THROW({
    w->SetStatus("late");
    w->SetByteCount(1);
    w->SetBadBlockCount(3);
    w->SetProgressMaximum(3);
    w->SetTotalSize(1);
  });
}

}  // namespace
