// Dialog answers, desktop openers, the keyboard hook and small controls.
#include "framework/services.h"

#include <gtest/gtest.h>

#include <QTest>

#include "framework/checkbox.h"
#include "framework/editfield.h"
#include "framework/errors.h"
#include "framework/filedialogs.h"
#include "framework/popupmenu.h"
#include "framework/sound.h"
#include "framework/thread.h"
#include "framework/window.h"
#include "fw_test_support.h"

namespace {

// Checks the framework's contacts with the desktop through hooks, and the behaviour of a few small
// controls. Dialog requests go to DialogHook and targets to open go to OpenerHook, where a test
// records them and supplies the answer. The control tests build a FormWindow and compare the
// control's state with the number of handler calls. Hooks are global state shared by the tests, so
// TearDown clears them, then ends leftover threads and resets the framework.
class Services : public ::testing::Test {
 protected:
  void TearDown() override {
    // Some hooks capture a test's locals by reference; left installed, they would refer to dead
    // variables in the next test.
    fw::DialogHook = nullptr;
    fw::OpenerHook = nullptr;
    fw::Keyboard::TestQtModifiers.reset();
    fw::detail::KillAllThreads();
    fwtest::ResetFramework();
  }
};

TEST_F(Services, DialogsReturnTheInjectedAnswerOrNothing) {
  fw::DialogRequest seen;
  fw::DialogHook = [&](const fw::DialogRequest& r) -> std::optional<std::filesystem::path> {
    seen = r;
    if (r.kind == fw::DialogRequest::Kind::SelectFolder) return std::nullopt;  // cancelled
    return std::filesystem::path("/tmp/out.txt");
  };
  fw::SaveAsDialog save;
  save.Request.SuggestedFileName = "Gleanmaster Logs";
  save.Request.ActionButtonCaption = "Save";
  save.Request.Filter.push_back({"text/plain", {"txt"}});
  EXPECT_EQ(save.ShowModal(), std::filesystem::path("/tmp/out.txt"));
  EXPECT_EQ(seen.kind, fw::DialogRequest::Kind::Save);
  EXPECT_EQ(seen.SuggestedFileName, "Gleanmaster Logs");
  fw::SelectFolderDialog folder;
  EXPECT_FALSE(folder.ShowModal().has_value());
  EXPECT_EQ(fw::GetOpenFolderItem({"special/any", {}}), std::filesystem::path("/tmp/out.txt"));
  EXPECT_EQ(seen.kind, fw::DialogRequest::Kind::OpenFile);
}

TEST_F(Services, DialogFromAThreadAnswersInsideTheThread) {
  fw::DialogHook = [](const fw::DialogRequest&) { return std::filesystem::path("/x"); };
  std::optional<std::filesystem::path> got;
  auto t = std::make_shared<fw::Thread>();
  // The dialog is asked for on the thread's own fibre. Run only schedules the body, so the test
  // turns the event loop until an answer is there.
  t->onRun = [&](fw::Thread&) { got = fw::SelectFolderDialog().ShowModal(); };
  t->Run();
  EXPECT_TRUE(fwtest::RunUntil([&] { return got.has_value(); }));
}

TEST_F(Services, OpenersGetTheTargetAsOneArgument) {
  std::vector<std::string> opened;
  fw::OpenerHook = [&](const std::string& target) {
    opened.push_back(target);
    return true;
  };
  // The spaces and the semicolon must arrive unchanged in one string; split up or passed through a
  // shell, they would become separate arguments or a second command.
  EXPECT_TRUE(fw::ShowURL("http://example.invalid/a b;rm -rf x"));
  EXPECT_TRUE(fw::OpenWithDefaultApp("/tmp/dir with space"));
  EXPECT_FALSE(fw::ShowURL(""));
  EXPECT_EQ(opened, (std::vector<std::string>{"http://example.invalid/a b;rm -rf x",
                                              "/tmp/dir with space"}));
}

TEST_F(Services, KeyboardStateHook) {
  fwtest::HoldModifiers(true, false);
  EXPECT_TRUE(fw::Keyboard::AsyncControlKey());
  EXPECT_FALSE(fw::Keyboard::AsyncShiftKey());
  fwtest::HoldModifiers(true, true);
  EXPECT_TRUE(fw::Keyboard::AsyncShiftKey());
}

TEST_F(Services, SoundWithoutADeviceIsSilentAndHarmless) {
  // Open reports a file it cannot use with null, whereas the constructor below still gives an
  // object that can be played.
  EXPECT_EQ(fw::Sound::Open("/nonexistent.wav"), nullptr);
  fw::Sound s("/nonexistent.wav");
  s.Play();
  // Counts the calls to Play, whether or not a sound came out.
  EXPECT_EQ(s.PlayCount(), 1);
}

// Supplies the controls for the tests below. The counters show how often a handler ran, which
// tells a real change from a repeated assignment.
class FormWindow : public fw::Window {
 public:
  int popupChanges = 0, checks = 0;
  void CreateControls() override {
    auto p = Add<fw::PopupMenu>("PopupMenu1");
    p->onChange = [this](fw::PopupMenu&) { ++popupChanges; };
    auto c = Add<fw::CheckBox>("CheckBox1");
    c->onAction = [this](fw::CheckBox&) { ++checks; };
    auto e = Add<fw::EditField>("EditField2");
    e->Password(true);
  }
};

TEST_F(Services, PopupIndexCountAndSeparators) {
  auto w = fw::New<FormWindow>();
  auto p = w->Get<fw::PopupMenu>("PopupMenu1");
  EXPECT_EQ(p->ListIndex(), -1);
  p->AddRow("disk0");
  p->AddSeparator();
  p->AddRow("disk1");
  // A separator takes up a row: disk0 is row 0, the separator row 1 and disk1 row 2.
  EXPECT_EQ(p->ListCount(), 3);
  p->ListIndex(2);
  EXPECT_EQ(p->Text(), "disk1");
  // Only the selection counts as a change; adding the three rows raised none.
  EXPECT_EQ(w->popupChanges, 1);
  // Valid rows end at ListCount - 1, here 2, so 3 is the first index refused.
  EXPECT_THROW(p->ListIndex(3), fw::OutOfBoundsException);
  p->DeleteAllRows();
  EXPECT_EQ(p->ListIndex(), -1);
  EXPECT_EQ(p->ListCount(), 0);
}

TEST_F(Services, CheckBoxValueFromCodeOrClickRaisesAction) {
  auto w = fw::New<FormWindow>();
  auto c = w->Get<fw::CheckBox>("CheckBox1");
  c->Value(true);
  c->Value(true);  // no change, no Action
  EXPECT_EQ(w->checks, 1);
  QTest::mouseClick(c->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(c->Value());
  EXPECT_EQ(w->checks, 2);
}

TEST_F(Services, PasswordFieldKeepsTheTextItShowsMasked) {
  auto w = fw::New<FormWindow>();
  auto e = w->Get<fw::EditField>("EditField2");
  QTest::keyClicks(e->Widget(), "pw");
  EXPECT_EQ(e->Text(), "pw");
  // The carriage return must survive the round trip, whatever the masked field displays.
  e->Text("line1\rline2");
  EXPECT_EQ(e->Text(), "line1\rline2");
}

}  // namespace
