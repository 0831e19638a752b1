// Menu commands, keys, the section bars, the one-shot front timer, and what
// closing the window does: progress window closed, running shells ended,
// both helpers told to quit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/DriveRetroveFormatsWindow.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/application.h"
#include "framework/canvas.h"
#include "framework/checkbox.h"
#include "framework/graphics.h"
#include "framework/listbox.h"
#include "framework/menu.h"
#include "framework/picture.h"
#include "framework/pushbutton.h"
#include "framework/services.h"
#include "framework/timer.h"
#include "fw_test_support.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan_window_support.h"
#include "system/helper_listener.h"
#include "system/locations.h"

using namespace scantest;

namespace {

// Every test starts with an open scan window for disk2s1 and acts on it through menu commands,
// keys, mouse calls or Close, then looks at its flags and at what reached the hooks and listeners.
class Chrome : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpTest();
    w = OpenWindow("disk2s1");
  }
  void TearDown() override {
    // A test's hook refers to that test's local variables, which are gone by now, so it must not
    // stay installed.
    fw::OpenerHook = nullptr;
    fwtest::ResetFramework();
    TearDownTest();
  }
  std::shared_ptr<DriveRetroveWindow> w;
};

TEST_F(Chrome, MenuCommandsAreAnsweredButNeverClaimed) {
  for (const char* item : {"FileClose", "EditSelectAll", "FileSave", "FileOpen", "FileQuit"})
    EXPECT_TRUE(w->HasMenuHandler(item)) << item;
  for (const char* item : {"FileRescan", "FileAttachDiskImage", "EditCopy", "HelpMenu"})
    EXPECT_FALSE(w->HasMenuHandler(item)) << item;

  // Quit only sets cancelled and leaves the window open, while FileClose below sets it and closes
  // too. Both return false, which here means unclaimed and not failed.
  EXPECT_FALSE(w->HandleMenu("FileQuit"));
  EXPECT_TRUE(w->cancelled);
  EXPECT_TRUE(w->IsOpen());

  // Reset, or the check after FileClose would pass on the value left by FileQuit.
  w->cancelled = false;
  EXPECT_FALSE(w->HandleMenu("FileClose"));
  EXPECT_TRUE(w->cancelled);
  EXPECT_FALSE(w->IsOpen());
}

TEST_F(Chrome, MenuAccessorsReturnTheSharedBarsItems) {
  // An ASSERT, because the next line dereferences the result.
  ASSERT_NE(w->FileOpen(), nullptr);
  EXPECT_EQ(w->FileOpen()->Name(), "FileOpen");
  EXPECT_EQ(w->EditSelectAll()->Name(), "EditSelectAll");
  EXPECT_EQ(w->FileQuit()->Name(), "FileQuit");
  EXPECT_NE(w->UntitledMenu3(), nullptr);
}

TEST_F(Chrome, KeysActAndAreNeverClaimed) {
  // Two types give two folder rows, so the only valid selections are 0 and 1.
  FileMany(*w, "JPEG", 3);
  FileMany(*w, "PNG", 2, 1e6);
  auto& list = *w->ListBox1;
  int changes = 0;
  list.onChange = [&](fw::ListBox&) { ++changes; };
  struct Step {
    std::string key;
    int index;  // selected row after the key
  } const steps[] = {
      {"\x1e", -1},                            // up with no selection: nothing
      {"\x1f", 0},                             // down with no selection: the first row
      {"\x1f", 1},  {"\x1e", 0}, {"\x1e", 0},  // up on the first row: nothing
      {"\x1f", 1},  {"\x1f", 1},               // down on the last row: nothing
      {"\x0d", 1},  {"a", 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.key[0]));
    EXPECT_FALSE(w->Event_KeyDown(s.key));
    EXPECT_EQ(list.ListIndex(), s.index);
  }
  // Only real moves count: -1 to 0, 0 to 1, 1 to 0 and 0 to 1. The arrows at either end, return
  // and "a" must not raise a change.
  EXPECT_EQ(changes, 4);

  // Space toggles the free-space box like a click.
  const bool before = w->CheckBox1->Value();
  w->started = true;
  EXPECT_FALSE(w->Event_KeyDown(" "));
  EXPECT_EQ(w->CheckBox1->Value(), !before);
  EXPECT_TRUE(w->changed);
  EXPECT_FALSE(w->Event_KeyDown(" "));
  EXPECT_EQ(w->CheckBox1->Value(), before);

  // Escape closes without a question and without setting cancelled.
  w->cancelled = false;
  EXPECT_FALSE(w->Event_KeyDown("\x1b"));
  EXPECT_FALSE(w->IsOpen());
  EXPECT_FALSE(w->cancelled);
}

TEST_F(Chrome, SpaceLeavesTheFreeSpaceOptionOffWhereItIsNotOffered) {
  auto disk = OpenWindow("disk2");  // no FAT or HFS file system
  ASSERT_FALSE(disk->CheckBox1->Enabled());
  // Set as in the test where space does toggle, so that the disabled box is what keeps changed
  // false here.
  disk->started = true;
  EXPECT_FALSE(disk->Event_KeyDown(" "));
  EXPECT_FALSE(disk->CheckBox1->Value());
  EXPECT_FALSE(disk->changed);
}

TEST_F(Chrome, AnEmptyListIgnoresTheArrows) {
  EXPECT_FALSE(w->Event_KeyDown("\x1f"));
  EXPECT_FALSE(w->Event_KeyDown("\x1e"));
  EXPECT_EQ(w->ListBox1->ListIndex(), -1);
}

TEST_F(Chrome, BarsAreCaptionedCentredAndOnlyTheFooterOpensTheWebPage) {
  EXPECT_EQ(DriveRetroveWindow::Canvas1_Caption(0), "Found");
  EXPECT_EQ(DriveRetroveWindow::Canvas1_Caption(1), "Options");
  EXPECT_EQ(DriveRetroveWindow::Canvas1_Caption(3), "Instructions");
  EXPECT_FALSE(DriveRetroveWindow::Canvas1_Caption(2).empty());

  // The caption is drawn centred: dark pixels on both sides of the middle.
  fw::Picture target(800, 28);
  w->Canvas1_Paint(0, target.GetGraphics());
  // The bounds start crossed over, so a picture without dark pixels leaves left above right and
  // fails the ASSERT instead of giving a middle by chance.
  int left = 800, right = -1;
  for (int x = 0; x < 800; ++x)
    for (int y = 0; y < 28; ++y)
      if (target.Image().pixelColor(x, y).lightness() < 100) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_LT(left, right);
  EXPECT_NEAR((left + right) / 2.0, 400, 4);

  std::vector<std::string> opened;
  // Records the address in place of opening it, and returns true to report success.
  fw::OpenerHook = [&](const std::string& what) {
    opened.push_back(what);
    return true;
  };
  // All four bars are clicked, yet one address in total may be opened.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(w->Canvas1_MouseDown(i, 3, 3));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], gBrambletideLanguageStrings::kCaption_BrambletideURL());
}

TEST_F(Chrome, TheFormatButtonShowsTheFormatWindowModallyOverTheScanWindow) {
  const auto home =
      std::filesystem::temp_directory_path() / ("glm_scan_formats_" + std::to_string(getpid()));
  sys::SetLocationsRoot(home.string());
  gBrambletideGlobals1::gSudo.clear();
  gBrambletideGlobals1::gCLIRoot = "false ";  // the listing finds no scanner
  bool sawModal = false;
  // Push does not return while the format window is open, so the window has to be closed from
  // inside its event loop. Every 20 ms the timer looks whether the format window is in front,
  // notes if it is modal and closes it. It must be started before the push.
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto front = std::dynamic_pointer_cast<DriveRetroveFormatsWindow>(fw::FrontWindow());
    if (!front || !front->IsOpen()) return;
    sawModal = front->IsModal();
    front->Close();
  });
  closer.start();
  w->PushButton2->Push();  // returns when the format window has closed
  closer.stop();
  EXPECT_TRUE(sawModal);
  EXPECT_TRUE(w->IsOpen());
  EXPECT_TRUE(w->PushButton2->Enabled());
  // The root is a global setting, so it is put back before its folder is removed.
  sys::SetLocationsRoot("");
  std::filesystem::remove_all(home);
}

TEST_F(Chrome, TheFrontTimerFiresOnceAndBringsTheApplicationForward) {
  fw::Application app;
  ASSERT_EQ(fw::App(), &app);
  app.Frontmost(false);
  // After one second the application must still be in the background; the timer may act only later
  // than that.
  fwtest::RunFor(1000);
  EXPECT_FALSE(fw::App()->Frontmost());
  ASSERT_TRUE(fwtest::RunUntil([] { return fw::App()->Frontmost(); }));
  // Mode 0 means the timer is switched off after firing, so it cannot pull the application forward
  // again.
  EXPECT_EQ(w->Timer1->Mode(), 0);
}

TEST_F(Chrome, ClosingEndsRunningShellsClosesProgressAndTellsBothHelpersToQuit) {
  std::vector<std::string> quits;
  // Declared after quits, so the listeners are destroyed before the vector their callbacks write
  // to.
  sys::HelperListener glimpse("GlmY"), rename("TmnD");
  glimpse.Received = [&](const std::string& c, const std::string& id) {
    quits.push_back("GlmY " + c + "/" + id);
  };
  rename.Received = [&](const std::string& c, const std::string& id) {
    quits.push_back("TmnD " + c + "/" + id);
  };
  // Both must listen before the window closes, because that is when the messages are sent.
  ASSERT_TRUE(glimpse.Listen());
  ASSERT_TRUE(rename.Listen());

  // The scan and recovery shells run a tool; the preview shell does not.
  for (auto& s : {w->gAuthenticatedShell1, w->gAuthenticatedShell3}) {
    s->SetMode(2);
    s->Execute("bash");
    // Keeps the shell busy for far longer than the test takes, so it can only have stopped because
    // the window closed.
    s->WriteLine("sleep 60");
  }
  auto shells =
      std::vector{w->gAuthenticatedShell1, w->gAuthenticatedShell2, w->gAuthenticatedShell3};
  ASSERT_TRUE(shells[0]->IsRunning() && shells[2]->IsRunning());
  EXPECT_FALSE(shells[1]->IsRunning());
  int done = 0;
  for (auto& s : shells) s->Done = [&](gAuthenticatedShell&) { ++done; };

  w->Progress_Open();
  // Closing sets the window's own pointer to null; this copy still lets the test ask whether the
  // progress window was closed.
  auto progress = w->myprogress;
  ASSERT_TRUE(progress && progress->IsOpen());

  w->Close();
  EXPECT_FALSE(w->IsOpen());
  EXPECT_FALSE(progress->IsOpen());
  EXPECT_EQ(w->myprogress, nullptr);
  for (auto& s : shells) EXPECT_FALSE(s->IsRunning());
  EXPECT_EQ(done, 2);  // the idle shell was left alone
  // The messages arrive through the event loop, so they are not there yet when Close returns.
  // Their order is not fixed, hence the sort.
  ASSERT_TRUE(fwtest::RunUntil([&] { return quits.size() == 2; }));
  std::sort(quits.begin(), quits.end());
  EXPECT_EQ(quits, (std::vector<std::string>{"GlmY Quit/Quit", "TmnD Quit/Quit"}));
  EXPECT_EQ(fw::WindowCount(), 0);
}

TEST_F(Chrome, ClosingWithNothingRunningStillSendsTheQuitMessages) {
  std::vector<std::string> quits;
  sys::HelperListener glimpse("GlmY");
  glimpse.Received = [&](const std::string& c, const std::string&) { quits.push_back(c); };
  ASSERT_TRUE(glimpse.Listen());
  // Sent as a real key event to the widget, so the way from Qt to the key handler is covered as
  // well as the close itself.
  QTest::keyClick(w->TopWidget(), Qt::Key_Escape);
  EXPECT_FALSE(w->IsOpen());
  ASSERT_TRUE(fwtest::RunUntil([&] { return quits.size() == 1; }));
}

}  // namespace
