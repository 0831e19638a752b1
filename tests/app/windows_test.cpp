// The splash and About window with its log option, the new-version window
// and the notepad, built headless.
#include <QMenuBar>
#include <QTest>

#include "app/ETPhoneHomeWindow.h"
#include "app/NotePad_Window.h"
#include "app/gStartupWindow.h"
#include "app_fixture.h"
#include "framework/canvas.h"
#include "framework/checkbox.h"
#include "framework/menu.h"
#include "framework/pushbutton.h"
#include "framework/statictext.h"
#include "framework/timer.h"
#include "framework/window.h"

namespace {

namespace G = gBrambletideGlobals1;
using apptest::AppFixture;

// Builds the windows headless and checks their layout, what closes them and what they set off. The
// Splash fixture puts a hook in place of the file dialog: it records the request and returns
// answer, where an empty value stands for Cancel. The splash reads the modifier keys while it is
// being opened, so a test sets them before it makes the window, then runs the event loop to let
// the timers fire. Tests that loop over cases with new windows reset the framework or close the
// window between passes.
class Splash : public AppFixture {
 protected:
  std::vector<fw::DialogRequest> requests;
  std::optional<std::filesystem::path> answer;

  void SetUp() override {
    AppFixture::SetUp();
    MakeApp();
    fw::DialogHook = [this](const fw::DialogRequest& r) {
      requests.push_back(r);
      return answer;
    };
  }
};

TEST_F(Splash, LayoutShowsPicturesNameVersionAndNotice) {
  auto w = fw::New<gStartupWindow>();
  EXPECT_EQ(w->Title(), "Gleanmaster");
  EXPECT_EQ(w->Width(), 600);
  EXPECT_EQ(w->Height(), 250);
  EXPECT_EQ(w->Frame(), fw::Frame::MovableModal);
  EXPECT_FALSE(w->Resizeable());
  // Left, top, width and height. Canvas1 is centred in the window: 236 + 128 + 236 = 600.
  struct Row {
    const char* name;
    int l, t, wd, h;
  } rows[] = {{"Canvas1", 236, 36, 128, 128},   {"StaticText1", 0, 168, 600, 20},
              {"StaticText2", 0, 183, 600, 20}, {"StaticText3", 0, 220, 600, 20},
              {"Canvas2", 10, 36, 95, 128},     {"Canvas3", 496, 36, 95, 128}};
  for (const auto& r : rows) {
    auto c = w->Get<fw::RectControl>(r.name);
    EXPECT_EQ(c->Left(), r.l) << r.name;
    EXPECT_EQ(c->Top(), r.t) << r.name;
    EXPECT_EQ(c->Width(), r.wd) << r.name;
    EXPECT_EQ(c->Height(), r.h) << r.name;
  }
  EXPECT_EQ(w->StaticText1->Text(), "Gleanmaster");
  EXPECT_TRUE(w->StaticText1->Bold());
  EXPECT_EQ(w->StaticText2->Text(), "6.1.5");
  EXPECT_EQ(w->StaticText3->Text(), "Copyright \u00A9 Brambletide. All rights reserved.");
  EXPECT_EQ(w->Timer1->Period(), 3000);
  EXPECT_EQ(w->Timer1->Mode(), 1);
  // The timer for the log option stays off, as no keys are held here; Timer1, for closing the
  // splash, is already armed.
  EXPECT_EQ(w->Timer2->Mode(), 0);
  // The menu bar serves it (File > Close) but is not drawn in it.
  EXPECT_EQ(w->MenuBar(), MenuBar1());
  EXPECT_FALSE(w->MenuBarVisible());
  auto* bar = w->TopWidget()->findChild<QMenuBar*>();
  // Either is accepted: no menu bar widget at all, or one that is hidden.
  EXPECT_TRUE(bar == nullptr || !bar->isVisible());
  // Equal to the window's own height, so the menu bar takes up no room.
  EXPECT_EQ(w->TopWidget()->height(), 250);
}

TEST_F(Splash, ClosesOnAKeyAClickOrFileCloseByMenuOrShortcut) {
  for (int how = 0; how < 4; ++how) {
    // The window was closed in the pass before, so the shared instance has to come back open.
    auto w = fw::Instance<gStartupWindow>();
    w->Show();
    // Without this, a window that did not open would pass the check for being closed.
    ASSERT_TRUE(w->IsOpen());
    if (how == 0) QTest::keyClick(w->TopWidget(), Qt::Key_A);
    // The point lies on no control: StaticText2 ends at 203 and StaticText3 begins at 220.
    if (how == 1) QTest::mouseClick(w->ContentWidget(), Qt::LeftButton, {}, QPoint(300, 210));
    if (how == 2) fw::DoMenuCommand("FileClose");
    if (how == 3) QTest::keyClick(w->TopWidget(), Qt::Key_W, Qt::ControlModifier);  // its shortcut
    fwtest::RunFor(20);
    EXPECT_FALSE(w->IsOpen()) << how;
  }
}

TEST_F(Splash, ControlAndShiftBringUpTheLogDialogASecondLater) {
  // Set before the window is made; keys pressed later do not arm the option.
  fwtest::HoldModifiers(true, true);
  answer = std::filesystem::path("/tmp/chosen Logs.txt");
  auto w = fw::New<gStartupWindow>();
  // Still short of the second that the option waits.
  fwtest::RunFor(700);
  EXPECT_TRUE(requests.empty());  // not yet
  ASSERT_TRUE(fwtest::RunUntil([&] { return !requests.empty(); }));
  const auto& r = requests[0];
  EXPECT_EQ(r.kind, fw::DialogRequest::Kind::Save);
  EXPECT_EQ(r.SuggestedFileName, "Gleanmaster Logs");
  EXPECT_EQ(r.ActionButtonCaption, "Save");
  EXPECT_EQ(r.CancelButtonCaption, "Cancel");
  ASSERT_EQ(r.Filter.size(), 1u);
  EXPECT_EQ(r.Filter[0].Name, "text/plain");
  EXPECT_EQ(r.Filter[0].Extensions.size(), 17u);
  ASSERT_TRUE(G::logfilestream);
  EXPECT_EQ(G::logfilestream->Path(), "/tmp/chosen Logs.txt");
  // Choosing a file and logging to the screen exclude each other here; the Cancel test below shows
  // the opposite pair.
  EXPECT_FALSE(G::gLogToScreen);
  EXPECT_TRUE(w->IsOpen());
}

TEST_F(Splash, CancellingTheLogDialogSendsTheLogToTheScreen) {
  // A file set beforehand shows that Cancel clears it, and does not just leave an empty value as
  // it was.
  G::logfilestream = sys::FolderItem::FromPath("/tmp/earlier.txt");
  fwtest::HoldModifiers(true, true);
  answer.reset();
  // The pointer is not kept, so the window has to live on through the framework for its timer to
  // bring up the dialog.
  fw::New<gStartupWindow>();
  ASSERT_TRUE(fwtest::RunUntil([&] { return !requests.empty(); }));
  EXPECT_FALSE(G::logfilestream);
  EXPECT_TRUE(G::gLogToScreen);
}

TEST_F(Splash, OnlyBothKeysArmTheOptionAndClosingEarlyDisarmsIt) {
  struct Case {
    bool control, shift, closeEarly;
  } cases[] = {{true, false, false}, {false, true, false}, {true, true, true}};
  for (const auto& c : cases) {
    fwtest::HoldModifiers(c.control, c.shift);
    auto w = fw::New<gStartupWindow>();
    // Both keys are held in this case, so the timer is armed, and closing must stop it before its
    // second is over.
    if (c.closeEarly) w->Close();
    // Runs past the second, when an armed timer would have asked.
    fwtest::RunFor(1400);
    EXPECT_TRUE(requests.empty()) << c.control << c.shift << c.closeEarly;
    EXPECT_FALSE(G::gLogToScreen);
    fwtest::ResetFramework();
  }
}

// The modifier keys as the keyboard reports them: Control and Shift arm the
// log option whatever else is held; the Super (logo) key is not Control.
TEST_F(Splash, TheLogOptionReadsTheControlKeyNotTheSuperKey) {
  struct Case {
    const char* name;
    Qt::KeyboardModifiers held;
    bool armed;
  } cases[] = {
      {"control shift", Qt::ControlModifier | Qt::ShiftModifier, true},
      {"control shift alt", Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, true},
      {"control shift super", Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier, true},
      {"super shift", Qt::MetaModifier | Qt::ShiftModifier, false},
      {"alt shift", Qt::AltModifier | Qt::ShiftModifier, false},
      {"control super", Qt::ControlModifier | Qt::MetaModifier, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    requests.clear();
    // Sets Qt's own flags, so the translation from Qt's modifiers to the framework's keys is
    // tested too.
    fw::Keyboard::TestQtModifiers = static_cast<int>(c.held);
    EXPECT_EQ(fw::Keyboard::AsyncControlKey(), c.held.testFlag(Qt::ControlModifier));
    EXPECT_EQ(fw::Keyboard::AsyncOptionKey(), c.held.testFlag(Qt::AltModifier));
    auto w = fw::New<gStartupWindow>();
    // Decided by the time New returns, so the unarmed cases need no waiting.
    EXPECT_EQ(w->Timer2->Mode(), c.armed ? 1 : 0);
    if (c.armed) EXPECT_TRUE(fwtest::RunUntil([&] { return !requests.empty(); }, 20000));
    fwtest::ResetFramework();
  }
}

TEST_F(Splash, AboutAfterStartUpNeverClosesByItself) {
  // The same class serves as splash and as About window; this flag is what keeps it open.
  G::gDoneStartup = true;
  App()->HandleMenu("AppleAbout");
  auto w = fw::FrontWindow();
  // Past the 3000 ms after which the splash would close itself.
  fwtest::RunFor(3300);
  EXPECT_TRUE(w->IsOpen());
  // Asked again while open: the same window, no new key check.
  fwtest::HoldModifiers(true, true);
  App()->HandleMenu("AppleAbout");
  EXPECT_EQ(fw::FrontWindow(), w);
  // The keys are held by now, so a second key check would have brought up the dialog within this
  // time.
  fwtest::RunFor(1300);
  EXPECT_TRUE(requests.empty());
}

class NewVersionWindow : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    MakeApp();
  }
};

TEST_F(NewVersionWindow, LayoutAsGiven) {
  auto w = fw::New<ETPhoneHomeWindow>();
  EXPECT_TRUE(w->IsOpen());
  EXPECT_EQ(w->Title(), "New Version");
  EXPECT_EQ(w->Width(), 360);
  EXPECT_EQ(w->Height(), 150);
  EXPECT_FALSE(w->Resizeable());
  EXPECT_EQ(w->MenuBar(), MenuBar1());
  EXPECT_EQ(w->StaticText1->Text(),
            "A new version of this software is available for download. Would you like to view "
            "the web page for the new version ?");
  EXPECT_EQ(w->CheckBox1->Caption(), "Disable future checks for new versions.");
  EXPECT_EQ(w->CheckBox1->HelpTag(),
            "Use this checkbox to disable future checks for new versions.");
  EXPECT_FALSE(w->CheckBox1->Value());
  EXPECT_EQ(w->PushButton1->Caption(), "OK");
  EXPECT_TRUE(w->PushButton1->Default());
  // No button answers to Escape, which EscapePressesNoButton relies on.
  EXPECT_FALSE(w->PushButton1->Cancel());
  EXPECT_EQ(w->PushButton1->Top(), 102);
  EXPECT_EQ(w->PushButton1->Height(), 35);
}

TEST_F(NewVersionWindow, TickAndOkWritesThePreferenceOpensThePageAndCaptionsTheItem) {
  auto w = fw::New<ETPhoneHomeWindow>();
  w->CheckBox1->Value(true);
  // The preference is written by the tick itself, before OK is pressed.
  EXPECT_EQ(steps, (std::vector<std::string>{"write prefs true"}));
  QTest::keyClick(w->TopWidget(), Qt::Key_Return);  // Return presses OK
  fwtest::RunFor(20);
  EXPECT_FALSE(w->IsOpen());
  EXPECT_EQ(opened,
            (std::vector<std::string>{
                "https://www.example.com/OSX_Software/Undelete/Data_Recovery/Gleanmaster"}));
  // The caption names what the command would do next, so it reads Enable once checks are off.
  EXPECT_EQ(FileWebCheck()->Text(), "Enable Web Check");
}

TEST_F(NewVersionWindow, TickUntickThenCloseOpensNothing) {
  for (int how = 0; how < 2; ++how) {
    steps.clear();
    auto w = fw::New<ETPhoneHomeWindow>();
    w->CheckBox1->Value(true);
    // Setting the value from code acts like a click, so both changes write the preference.
    w->CheckBox1->Value(false);
    EXPECT_EQ(steps, (std::vector<std::string>{"write prefs true", "write prefs false"}));
    if (how == 0) fw::DoMenuCommand("FileClose");
    if (how == 1) w->Close();
    EXPECT_FALSE(w->IsOpen());
    // Closing by either route skips the web page, which OK alone opens.
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(FileWebCheck()->Text(), "Disable Web Check");
  }
}

TEST_F(NewVersionWindow, EscapePressesNoButton) {
  auto w = fw::New<ETPhoneHomeWindow>();
  QTest::keyClick(w->TopWidget(), Qt::Key_Escape);
  // Gives the key press time to take effect before the window is checked.
  fwtest::RunFor(20);
  EXPECT_TRUE(w->IsOpen());
  EXPECT_TRUE(opened.empty());
}

TEST(NotePad, IsLaidOutButItsConstructorShowsNothing) {
  NotePad_Window w;
  // The window is built directly here, without fw::New, so its layout has to be called by hand.
  w.Layout();
  EXPECT_EQ(w.Title(), "Notepad");
  EXPECT_EQ(w.Width(), 300);
  EXPECT_EQ(w.Height(), 300);
  EXPECT_FALSE(w.Resizeable());
  EXPECT_EQ(w.MenuBar(), MenuBar1());
  auto made = fw::New<NotePad_Window>(0, "Retrove\r-------");
  // Unlike ETPhoneHomeWindow, which is open as soon as fw::New returns, this one stays closed and
  // is not counted among the windows.
  EXPECT_FALSE(made->IsOpen());
  EXPECT_EQ(fw::WindowCount(), 0);
}

}  // namespace
