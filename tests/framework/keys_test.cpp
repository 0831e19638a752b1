// Key codes, and Return/Escape reaching the default and cancel buttons.
#include "framework/keys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <string>

#include "framework/editfield.h"
#include "framework/pushbutton.h"
#include "framework/services.h"
#include "framework/window.h"
#include "fw_test_support.h"

namespace {

// Follows a key press from the Qt event to the control that acts on it. The first test calls
// KeyText and IsCancelKey on hand-made events; the KeyRouting tests send clicks to a live
// ButtonsWindow. Its handlers append words to one log string, so a single comparison shows who saw
// the key and in what order.
TEST(KeyText, MapsTheKeysHandlersTest) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QString text;
    // No value means that the event yields no key string for handlers, as with a bare Shift or a
    // command chord. Ctrl+C carries character 3 as its text, the same as keypad Enter, and must
    // not pass for it.
    std::optional<std::string> want;
  } cases[] = {
      {Qt::Key_Return, Qt::NoModifier, "\r", std::string("\r")},
      {Qt::Key_Enter, Qt::KeypadModifier, "\r", std::string("\x03")},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", std::string("\x1b")},
      {Qt::Key_Backspace, Qt::NoModifier, "\b", std::string("\b")},
      {Qt::Key_Left, Qt::NoModifier, "", std::string("\x1c")},
      {Qt::Key_Right, Qt::NoModifier, "", std::string("\x1d")},
      {Qt::Key_Up, Qt::NoModifier, "", std::string("\x1e")},
      {Qt::Key_Down, Qt::NoModifier, "", std::string("\x1f")},
      {Qt::Key_Question, Qt::ShiftModifier, "?", std::string("?")},
      {Qt::Key_Space, Qt::NoModifier, " ", std::string(" ")},
      {Qt::Key_A, Qt::NoModifier, "a", std::string("a")},
      {Qt::Key_C, Qt::ControlModifier, "\x03", std::nullopt},
      {Qt::Key_C, Qt::MetaModifier, "c", std::nullopt},
      {Qt::Key_Shift, Qt::ShiftModifier, "", std::nullopt},
  };
  for (const auto& c : cases) {
    QKeyEvent e(QEvent::KeyPress, c.key, c.mods, c.text);
    EXPECT_EQ(fw::KeyText(e), c.want) << "key " << c.key;
  }
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent ctrlDot(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, ".");
  QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, ".");
  EXPECT_TRUE(fw::IsCancelKey(esc));
  EXPECT_TRUE(fw::IsCancelKey(ctrlDot));
  EXPECT_FALSE(fw::IsCancelKey(dot));
}

class ButtonsWindow : public fw::Window {
 public:
  std::string log;
  void CreateControls() override {
    // Both buttons share a name and differ by index, 1 for ok and 0 for cancel; the shared handler
    // below tells them apart by it.
    auto ok = Add<fw::PushButton>("PushButton3", 1);
    ok->Default(true);
    auto cancel = Add<fw::PushButton>("PushButton3", 0);
    cancel->Cancel(true);
    for (auto b : {ok, cancel})
      b->onAction = [this](fw::PushButton& s) { log += s.Index() ? "ok " : "cancel "; };
    auto field = Add<fw::EditField>("EditField1");
    field->onKeyDown = [this](fw::EditField&, const std::string& k) {
      // Logged as a number so that control characters can be read: Return is 13, Escape 27. The
      // cast keeps bytes above 127 from turning negative.
      log += "field" + std::to_string(static_cast<unsigned char>(k[0])) + " ";
      return k == "x";
    };
  }
  bool Event_KeyDown(const std::string& key) override {
    log += "window" + std::to_string(static_cast<unsigned char>(key[0])) + " ";
    // Declining lets the key go on to the default or cancel button.
    return false;
  }
};

class KeyRouting : public ::testing::Test {
 protected:
  void TearDown() override { fwtest::ResetFramework(); }
};

TEST_F(KeyRouting, ReturnPressesDefaultEscapeCancel) {
  auto w = fw::New<ButtonsWindow>();
  QTest::keyClick(w->TopWidget(), Qt::Key_Return);
  QTest::keyClick(w->TopWidget(), Qt::Key_Escape);
  QTest::keyClick(w->TopWidget(), Qt::Key_Period, Qt::ControlModifier);
  // Ctrl+period presses cancel without an entry from the window's KeyDown, unlike Escape.
  EXPECT_EQ(w->log, "window13 ok window27 cancel cancel ");
  EXPECT_TRUE(fw::UserCancelled());
  // Asking once clears the state, so the second call is false.
  EXPECT_FALSE(fw::UserCancelled());
}

TEST_F(KeyRouting, ReturnGoesToTheDefaultFlaggedLastEvenWhenDisabled) {
  auto w = fw::New<ButtonsWindow>();
  auto later = w->Add<fw::PushButton>("PushButton4");
  later->onAction = [&](fw::PushButton&) { w->log += "later "; };
  later->Default(true);
  auto look = [](const std::shared_ptr<fw::PushButton>& b) {
    return static_cast<QPushButton*>(b->Widget())->isDefault();
  };
  EXPECT_TRUE(look(later));
  EXPECT_FALSE(look(w->Get<fw::PushButton>("PushButton3", 1))) << "one button looks default";
  later->Enabled(false);
  QTest::keyClick(w->TopWidget(), Qt::Key_Return);
  later->Enabled(true);
  QTest::keyClick(w->TopWidget(), Qt::Key_Return);
  later->Visible(false);
  QTest::keyClick(w->TopWidget(), Qt::Key_Return);
  // A disabled default button still absorbs Return, hence the first window13 with nothing after
  // it. Once enabled it is pressed; once hidden, Return falls back to the earlier default.
  EXPECT_EQ(w->log, "window13 window13 later window13 ok ");
}

TEST_F(KeyRouting, FocusedFieldSeesKeysFirstAndKeepsTyping) {
  auto w = fw::New<ButtonsWindow>();
  auto field = w->Get<fw::EditField>("EditField1");
  auto* widget = field->Widget();
  QTest::keyClicks(widget, "ax");
  EXPECT_EQ(field->Text(), "a");  // x was handled by KeyDown
  QTest::keyClick(widget, Qt::Key_Return);
  // The window has no entry for 97 or 120: typed characters end at the field. Return is declined
  // there and goes on to the window, then to the default button.
  EXPECT_EQ(w->log, "field97 field120 field13 window13 ok ");
}

}  // namespace
