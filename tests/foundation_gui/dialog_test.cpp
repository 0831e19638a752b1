// The message dialog: height rule, buttons, keys and the menu's Close.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "foundation/MessageDialog.h"
#include "foundation/gDialogWindow.h"
#include "framework/application.h"
#include "framework/canvas.h"
#include "framework/graphics.h"
#include "framework/localized.h"
#include "framework/picture.h"
#include "framework/pushbutton.h"
#include "framework/statictext.h"
#include "framework/thread.h"
#include "framework/window.h"
#include "fw_test_support.h"
#include "support/dialog_answerer.h"

namespace {

using gBrambletideGlobals1::Global_Dialog;
using gBrambletideGlobals1::Global_DialogHeight;

using testsupport::WhenDialogOpens;

// Sends a press and a release to the window's top widget, so the key takes the same way through Qt
// as one typed by a user instead of going straight to Event_KeyDown.
void Key(gDialogWindow& w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(w.TopWidget(), key, mods);
}

// A message of about `pixels` width in the dialog's font.
std::string MessageOfWidth(int pixels) {
  // The small picture only lends a Graphics to measure with; nothing is drawn in it. The loop adds
  // an "x" as long as the next one still fits, so the result is at most `pixels` wide and one more
  // "x" is sure to pass the limit. The boundary cases below rest on that.
  fw::Picture p(10, 10);
  auto& g = p.GetGraphics();
  g.TextFont("SmallSystem");
  g.TextSize(0);
  std::string s;
  while (g.StringWidth(s + "x") <= pixels) s += "x";
  return s;
}

class MessageDialog : public ::testing::Test {
 protected:
  // Stops the watches first, so that one left from a test whose dialog did not come up cannot act
  // while the framework is being reset.
  void TearDown() override {
    testsupport::StopDialogWatches();
    fwtest::ResetFramework();
  }
};

// The rule works out as 220 + 20 for each started 280 pixels of text width: an empty message gives
// 220, one of 1 to 280 pixels 240, one of 281 to 560 pixels 260, and the next pixel 280.
TEST_F(MessageDialog, HeightGrowsTwentyPixelsPerStartedLine) {
  fw::Picture p(10, 10);
  auto& g = p.GetGraphics();
  g.TextFont("SmallSystem");
  g.TextSize(0);
  const std::string one = MessageOfWidth(280);
  const std::string two = MessageOfWidth(560);
  // `one` has to fill nearly a whole line. If it came out much shorter, the 240 expected for it
  // would say nothing about where the step lies.
  ASSERT_GT(g.StringWidth(one), 270);
  struct Case {
    std::string message;
    int height;
  } cases[] = {
      {"", 220},
      {"x", 240},
      {one, 240},
      {one + "x", 260},
      {two, 260},
      {two + "xx", 280},
      // Line breaks are not taken into account: one long line.
      {one.substr(0, one.size() / 2) + "\r" + one.substr(one.size() / 2) + "\rxx", 260},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Global_DialogHeight(c.message), c.height) << "width " << g.StringWidth(c.message);
}

TEST_F(MessageDialog, LayoutFollowsTheHeight) {
  // Just over 560 pixels, so the height rule counts a third line.
  const std::string three = MessageOfWidth(560) + "xx";
  int height = 0, buttonTop = 0, textHeight = 0, iconTop = 0, iconLeft = 0;
  std::string title, text;
  bool hidden = true;
  // The watch has to be set before Global_Dialog, which returns only once the dialog is answered.
  // The callback copies out what the test needs while the window is open and then pushes a button,
  // as otherwise the call would go on waiting.
  WhenDialogOpens([&](gDialogWindow& w) {
    height = w.Height();
    buttonTop = w.PushButton3_1->Top();
    textHeight = w.StaticText1->Height();
    iconTop = w.Canvas1->Top();
    iconLeft = w.Canvas1->Left();
    title = w.Title();
    text = w.StaticText1->Text();
    hidden = !w.PushButton3_0->Visible();
    w.PushButton3_1->Push();
  });
  EXPECT_TRUE(Global_Dialog(three, "Quit", "Cancel"));
  // Three started lines: 220 + 3 * 20.
  EXPECT_EQ(height, 280);
  EXPECT_EQ(buttonTop, 235);  // 15 pixels above the bottom edge
  EXPECT_EQ(buttonTop + 30 + 15, height);
  // Reckoned from a text top of 145, the text ends at 145 + 85 = 230, 5 pixels above the buttons.
  EXPECT_EQ(textHeight, 85);
  EXPECT_EQ(iconTop, 9);
  EXPECT_EQ(iconLeft, 86);
  EXPECT_EQ(title, "Gleanmaster");
  EXPECT_EQ(text, three);
  EXPECT_FALSE(hidden);
}

// Each case opens a fresh dialog and ends it in one way. PushButton3_1 is the right button and
// stands for true, PushButton3_0 is the left one and stands for false; the keys and the menu have
// to agree with them.
TEST_F(MessageDialog, TwoButtonsAnswerByButtonAndKey) {
  struct Case {
    const char* what;
    std::function<void(gDialogWindow&)> act;
    bool want;
  } cases[] = {
      {"right button", [](gDialogWindow& w) { w.PushButton3_1->Push(); }, true},
      {"left button", [](gDialogWindow& w) { w.PushButton3_0->Push(); }, false},
      {"Return", [](gDialogWindow& w) { Key(w, Qt::Key_Return); }, true},
      {"Enter", [](gDialogWindow& w) { Key(w, Qt::Key_Enter, Qt::KeypadModifier); }, true},
      {"Escape", [](gDialogWindow& w) { Key(w, Qt::Key_Escape); }, false},
      {"File Close", [](gDialogWindow& w) { EXPECT_FALSE(w.HandleMenu("FileClose")); }, false},
      {"other keys do nothing",
       [](gDialogWindow& w) {
         // Neither key may end the dialog, not even Space, which commonly presses a focused
         // button. The Return after them is needed so that Global_Dialog comes back at all.
         Key(w, Qt::Key_A);
         Key(w, Qt::Key_Space);
         EXPECT_TRUE(w.IsOpen());
         Key(w, Qt::Key_Return);
       },
       true},
  };
  for (const auto& c : cases) {
    std::string right, left;
    bool leftShown = false;
    WhenDialogOpens([&](gDialogWindow& w) {
      right = w.PushButton3_1->Caption();
      left = w.PushButton3_0->Caption();
      leftShown = w.PushButton3_0->Visible() && w.PushButton3_0->Enabled();
      c.act(w);
    });
    EXPECT_EQ(Global_Dialog("Delete the file?", "Quit", "Cancel"), c.want) << c.what;
    EXPECT_EQ(right, "Quit");
    EXPECT_EQ(left, "Cancel");
    EXPECT_TRUE(leftShown);
    // An answered dialog must also be gone from the window list; a leftover would still be there
    // when the next case opens its own.
    EXPECT_EQ(fw::WindowCount(), 0) << c.what;
  }
}

TEST_F(MessageDialog, KeyHandlerReportsKeysUnhandled) {
  bool handled = true;
  // The handler is called directly to see its return value. "\r" ends the dialog with true, yet
  // the handler returns false, so its result must not be read as a sign that the key did
  // something.
  WhenDialogOpens([&](gDialogWindow& w) { handled = w.Event_KeyDown("\r"); });
  EXPECT_TRUE(Global_Dialog("x", "Yes", "No"));
  EXPECT_FALSE(handled);
}

TEST_F(MessageDialog, OkAsOtherCaptionHidesTheLeftButton) {
  // The third argument is the left button's caption. When it reads OK in any of these spellings,
  // the left button is hidden and disabled and only the right one, here "Continue", is left.
  for (const char* ok : {"OK", "ok", "Ok"}) {
    bool shown = true, enabled = true;
    WhenDialogOpens([&](gDialogWindow& w) {
      shown = w.PushButton3_0->Visible();
      enabled = w.PushButton3_0->Enabled();
      // Escape still answers false although the button that stands for false is hidden.
      Key(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(Global_Dialog("Notice", "Continue", ok)) << ok;
    EXPECT_FALSE(shown) << ok;
    EXPECT_FALSE(enabled) << ok;
  }
}

// With the message alone, the right button says OK and the left one is hidden. Callers can still
// get false from such a notice, through Escape or the menu's Close.
TEST_F(MessageDialog, OneArgumentFormIsAnOkNotice) {
  struct Case {
    const char* what;
    std::function<void(gDialogWindow&)> act;
    bool want;
  } cases[] = {
      {"OK button", [](gDialogWindow& w) { w.PushButton3_1->Push(); }, true},
      {"Return", [](gDialogWindow& w) { Key(w, Qt::Key_Return); }, true},
      {"Enter", [](gDialogWindow& w) { Key(w, Qt::Key_Enter, Qt::KeypadModifier); }, true},
      {"Escape", [](gDialogWindow& w) { Key(w, Qt::Key_Escape); }, false},
      {"File Close", [](gDialogWindow& w) { w.HandleMenu("FileClose"); }, false},
  };
  for (const auto& c : cases) {
    std::string caption;
    bool leftShown = true;
    WhenDialogOpens([&](gDialogWindow& w) {
      caption = w.PushButton3_1->Caption();
      leftShown = w.PushButton3_0->Visible();
      c.act(w);
    });
    EXPECT_EQ(Global_Dialog("The disk is full."), c.want) << c.what;
    EXPECT_EQ(caption, "OK");
    EXPECT_FALSE(leftShown);
  }
}

TEST_F(MessageDialog, TranslatedOkCaptionDecidesTheSingleButton) {
  // The left caption is compared with the translated OK, not with the letters "OK". With "Bien" in
  // force, a left button called "OK" is an ordinary one and stays visible, while the one-argument
  // form takes "Bien" and shows a single button.
  fw::SetLocalizedString("gBrambletideLanguageStrings.kCaption_OK", "Bien");
  bool shownForOK = false, shownForBien = true;
  std::string caption;
  WhenDialogOpens([&](gDialogWindow& w) {
    shownForOK = w.PushButton3_0->Visible();
    w.PushButton3_1->Push();
  });
  Global_Dialog("a", "Yes", "OK");
  WhenDialogOpens([&](gDialogWindow& w) {
    shownForBien = w.PushButton3_0->Visible();
    caption = w.PushButton3_1->Caption();
    w.PushButton3_1->Push();
  });
  Global_Dialog("a");
  // The translation is set outside the dialog, so it is taken back here, before it can reach tests
  // that expect "OK".
  fw::ClearLocalizedStrings();
  EXPECT_TRUE(shownForOK);
  EXPECT_FALSE(shownForBien);
  EXPECT_EQ(caption, "Bien");
}

// When the dialog loses activation it comes back in front while this
// application is still the active one; while another program is active (the
// activation hook says the application is not frontmost) it stays where it
// is and leaves the focus to that program.
TEST_F(MessageDialog, ComesBackToTheFrontOnlyWhileTheApplicationIsActive) {
  fw::Application app;
  struct Case {
    bool frontmost;
    bool dialogInFront;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frontmost ? "application active" : "another program active");
    // Starts as the opposite of what is expected, so the case fails if the callback does not run.
    bool dialogInFront = !c.dialogInFront;
    WhenDialogOpens([&](gDialogWindow& w) {
      // Shown after the dialog, so this window lies in front of it. The dialog can then be first
      // in the list only if it moved itself there.
      auto other = fw::New<fw::Window>();
      other->Show();
      app.Frontmost(c.frontmost);
      // What the window system sends when the activation goes elsewhere.
      QEvent deactivate(QEvent::WindowDeactivate);
      // sendEvent delivers at once instead of queueing, so the window order can be read on the
      // next line.
      QCoreApplication::sendEvent(w.TopWidget(), &deactivate);
      dialogInFront = fw::Windows().front().get() == &w;
      // Closed before the answer, so that no second window is left for the next case.
      other->CloseNow();
      w.PushButton3_1->Push();
    });
    Global_Dialog("front");
    EXPECT_EQ(dialogInFront, c.dialogInFront);
  }
}

// Messages with line breaks, or whose words wrap badly, take more lines than
// the height rule counts: the dialog grows so that all of the text shows,
// with the buttons under it and inside the window.
TEST_F(MessageDialog, NothingOfALongerMessageIsCutOff) {
  // Two such words do not fit into one 280 pixel line, so four of them need four lines. By total
  // width they are only about 800 pixels, which the rule counts as three lines, or a height of
  // 280.
  const std::string word = MessageOfWidth(200);
  struct Case {
    const char* name;
    std::string message;
  } cases[] = {
      {"short", "A short notice."},
      {"paragraphs", "The disk image could not be attached.\r\rIt is too small.\r\rTry another."},
      {"long words", word + " " + word + " " + word + " " + word},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int textHeight = 0, needed = 0, buttonTop = 0, windowHeight = 0, ruleHeight = 0;
    WhenDialogOpens([&](gDialogWindow& w) {
      textHeight = w.StaticText1->Height();
      needed = w.StaticText1->TextHeightForWidth();
      buttonTop = w.PushButton3_1->Top();
      windowHeight = w.Height();
      ruleHeight = Global_DialogHeight(c.message);
      w.PushButton3_1->Push();
    });
    Global_Dialog(c.message);
    EXPECT_GE(textHeight, needed);
    EXPECT_GE(windowHeight, ruleHeight);
    // 145 is the text's top and 30 the height of a button: the buttons must start below the text
    // and end inside the window.
    EXPECT_GE(buttonTop, 145 + textHeight);
    EXPECT_LE(buttonTop + 30, windowHeight);
    // Growing is only for text that needs it; a short notice keeps exactly the height of the rule.
    if (std::string(c.name) == "short") EXPECT_EQ(windowHeight, ruleHeight);
  }
}

TEST_F(MessageDialog, IconPaintsWithoutArtwork) {
  bool painted = false;
  WhenDialogOpens([&](gDialogWindow& w) {
    fw::Picture target(128, 128);
    // Calls the paint handler directly, on a picture instead of the screen. This file registers no
    // artwork, and `painted` is set only after the handler has returned normally.
    w.Canvas1_Paint(target.GetGraphics());
    painted = true;
    w.PushButton3_1->Push();
  });
  EXPECT_TRUE(Global_Dialog("x"));
  EXPECT_TRUE(painted);
}

TEST_F(MessageDialog, ACooperativeThreadWaitsForTheAnswer) {
  auto t = std::make_shared<fw::Thread>();
  int answers = 0;
  bool answer = false;
  // The question is asked from inside the thread, and `answers` goes up only after Global_Dialog
  // has returned. That is why the callback below must still see 0 while the dialog is open.
  t->onRun = [&](fw::Thread&) {
    answer = Global_Dialog("From the drive list", "Yes", "No");
    ++answers;
  };
  WhenDialogOpens([&](gDialogWindow& w) {
    EXPECT_EQ(answers, 0);  // the thread is still waiting
    Key(w, Qt::Key_Return);
  });
  t->Run();
  // Keeps things running until the thread has finished. The lambda refers to this test's locals,
  // so the test must not go on to its end while the thread is still at work.
  ASSERT_TRUE(fwtest::RunUntil([&] { return t->State() == fw::Thread::NotRunning; }));
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(answer);
}

}  // namespace
