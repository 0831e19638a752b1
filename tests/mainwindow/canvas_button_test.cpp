// The picture button and its push button: drawing, enabled state, the click
// area and the links to labels and push button.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <memory>
#include <string>

#include "framework/graphics.h"
#include "framework/picture.h"
#include "framework/statictext.h"
#include "framework/window.h"
#include "fw_test_support.h"
#include "mainwindow/gCanvasButton.h"
#include "mainwindow/gCanvasSubButton.h"

namespace {

// Holds a picture button with the controls it can be linked to. They are created unlinked; each
// test links them through Setup. The two counters count the button's action and refresh callbacks.
class ButtonWindow : public fw::Window {
 public:
  void Layout() override { SetSize(300, 300); }
  void CreateControls() override {
    title = Add<fw::StaticText>("title");
    title->SetBounds(150, 10, 100, 20);
    text = Add<fw::StaticText>("text");
    text->SetBounds(150, 40, 100, 20);
    sub = Add<gCanvasSubButton>("sub");
    sub->SetBounds(10, 140, 128, 30);
    button = Add<gCanvasButton>("button");
    // The size matters: the paint tests use a 128 by 128 target, and the click tests take 0 and
    // 128 as the edges.
    button->SetBounds(10, 10, 128, 128);
    button->onAction = [this](gCanvasButton&) { ++actions; };
    button->onRefreshWindow = [this](gCanvasButton&) { ++refreshes; };
  }
  std::shared_ptr<fw::StaticText> title, text;
  std::shared_ptr<gCanvasSubButton> sub;
  std::shared_ptr<gCanvasButton> button;
  int actions = 0;
  int refreshes = 0;
};

// A red picture whose mask is opaque on its left half and clear on its right.
struct Art {
  // Half the button's size, so painting stretches the picture by two: mask columns 0 to 31 cover
  // button columns 0 to 63. Hence x = 10 lies in the opaque part and x = 100 in the clear one.
  std::shared_ptr<fw::Picture> image = std::make_shared<fw::Picture>(64, 64);
  std::shared_ptr<fw::Picture> mask = std::make_shared<fw::Picture>(64, 64);
  Art() {
    image->GetGraphics().ForeColor(fw::RGB(255, 0, 0));
    image->GetGraphics().FillRect(0, 0, 64, 64);
    mask->GetGraphics().ForeColor(fw::RGB(0, 0, 0));
    mask->GetGraphics().FillRect(0, 0, 32, 64);
  }
};

// Paints into a fresh white picture of the button's size, so an untouched pixel reads as white and
// earlier paints leave no trace.
QColor PaintedAt(gCanvasButton& b, int x, int y) {
  fw::Picture target(128, 128);
  b.Event_Paint(target.GetGraphics());
  return target.Image().pixelColor(x, y);
}

// Allows 3 steps per channel for rounding in scaling and blending: an expected 192 accepts 189 to
// 195.
bool Near(const QColor& c, int r, int g, int b) {
  return std::abs(c.red() - r) <= 3 && std::abs(c.green() - g) <= 3 && std::abs(c.blue() - b) <= 3;
}

class CanvasButton : public ::testing::Test {
 protected:
  void SetUp() override { w = fw::New<ButtonWindow>(); }
  void TearDown() override { fwtest::ResetFramework(); }
  // Links both labels and the push button, with the masked red picture and no overlay.
  void SetupLinked(bool enabled) {
    w->button->Setup(art.image, art.mask, nullptr, nullptr, "Title", "Help text", w->title, w->text,
                     enabled, w->sub);
  }
  std::shared_ptr<ButtonWindow> w;
  Art art;
};

// Set up disabled, so the checks show that the state is passed on to the title label and the push
// button.
TEST_F(CanvasButton, SetupStoresTextsAndLinksThePushButton) {
  SetupLinked(false);
  auto& b = *w->button;
  EXPECT_EQ(b.default_title, "Title");
  EXPECT_EQ(b.string_title, "Title");
  EXPECT_EQ(b.default_text, "Help text");
  EXPECT_EQ(b.string_text, "Help text");
  EXPECT_EQ(b.HelpTag(), "Help text");
  EXPECT_FALSE(b.flag_enabled);
  EXPECT_EQ(w->title->Text(), "Title");
  EXPECT_FALSE(w->title->Enabled());
  EXPECT_EQ(w->title->HelpTag(), "Help text");
  EXPECT_EQ(w->text->Text(), "");  // the text label is only stored
  EXPECT_EQ(w->sub->Caption(), "Title");
  EXPECT_FALSE(w->sub->Enabled());
  EXPECT_EQ(w->sub->HelpTag(), "Help text");
  // The push button refers back weakly, hence the lock(); it does not keep the picture button
  // alive.
  EXPECT_EQ(w->sub->canvasbutton.lock(), w->button);
}

TEST_F(CanvasButton, EnabledDrawsThroughTheMaskDisabledFaded) {
  SetupLinked(true);
  EXPECT_TRUE(Near(PaintedAt(*w->button, 10, 60), 255, 0, 0));
  EXPECT_TRUE(Near(PaintedAt(*w->button, 100, 60), 255, 255, 255));
  w->button->Disable(true);
  // Opacity 63/255 of red over white.
  EXPECT_TRUE(Near(PaintedAt(*w->button, 10, 60), 255, 192, 192));
  // Fading does not bring back what the mask hides.
  EXPECT_TRUE(Near(PaintedAt(*w->button, 100, 60), 255, 255, 255));
}

// The point (120, 120) lies in the half that the mask would clear, and beyond the picture's own 64
// pixels, so red there shows both the missing mask and the stretching.
TEST_F(CanvasButton, WithoutMaskTheWholeRectangleShows) {
  w->button->Setup(art.image, nullptr, nullptr, nullptr, "", "", nullptr, nullptr, true, nullptr);
  EXPECT_TRUE(Near(PaintedAt(*w->button, 120, 120), 255, 0, 0));
  w->button->Disable(true);
  EXPECT_TRUE(Near(PaintedAt(*w->button, 120, 120), 255, 192, 192));
}

// A title is given and nothing is linked, so the missing picture is what keeps the title away.
// Every fourth pixel each way is checked, 1024 in all.
TEST_F(CanvasButton, NoPictureDrawsNothingNotEvenTheTitle) {
  w->button->Setup(nullptr, nullptr, nullptr, nullptr, "A title", "", nullptr, nullptr, true,
                   nullptr);
  fw::Picture target(128, 128);
  w->button->Event_Paint(target.GetGraphics());
  for (int y = 0; y < 128; y += 4)
    for (int x = 0; x < 128; x += 4) ASSERT_EQ(target.Pixel(x, y), 0xFFFFFFu) << x << "," << y;
}

// A white picture is needed because without a picture the title is not drawn either. The title is
// then the one source of dark pixels.
TEST_F(CanvasButton, TitleIsDrawnOnlyWithoutLabelAndPushButton) {
  auto blank = std::make_shared<fw::Picture>(64, 64);  // white, opaque
  auto darkPixels = [&] {
    fw::Picture target(128, 128);
    w->button->Event_Paint(target.GetGraphics());
    int n = 0;
    // Goes through every pixel, as the strokes of the text are thin and a coarser grid could miss
    // them.
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x)
        if (target.Image().pixelColor(x, y).lightness() < 128) ++n;
    return n;
  };
  w->button->Setup(blank, nullptr, nullptr, nullptr, "Undelete", "", nullptr, nullptr, true,
                   nullptr);
  // A loose lower bound, so that the result does not hang on the font.
  EXPECT_GT(darkPixels(), 10);
  // Setup is called again on the same button, here with just the push button linked and below with
  // just the title label. Either link alone must suppress the drawn title.
  w->button->Setup(blank, nullptr, nullptr, nullptr, "Undelete", "", nullptr, nullptr, true,
                   w->sub);
  EXPECT_EQ(darkPixels(), 0);
  w->button->Setup(blank, nullptr, nullptr, nullptr, "Undelete", "", w->title, nullptr, true,
                   nullptr);
  EXPECT_EQ(darkPixels(), 0);
}

// Both points lie where the mask is clear, so blue at (100, 20) can come from the overlay alone.
// The button is disabled: an overlay faded like the picture would give about (192, 192, 255)
// instead of pure blue.
TEST_F(CanvasButton, OverlayFillsTheTopRightQuarterUnfaded) {
  auto overlay = std::make_shared<fw::Picture>(16, 16);
  overlay->GetGraphics().ForeColor(fw::RGB(0, 0, 255));
  overlay->GetGraphics().FillRect(0, 0, 16, 16);
  w->button->Setup(art.image, art.mask, overlay, nullptr, "", "", nullptr, nullptr, false, nullptr);
  EXPECT_TRUE(Near(PaintedAt(*w->button, 100, 20), 0, 0, 255));
  EXPECT_TRUE(Near(PaintedAt(*w->button, 100, 100), 255, 255, 255));
}

// A release counts for 0 < x < 128 and 0 < y < 128, so 1 and 127 act while 0 and 128 do not.
TEST_F(CanvasButton, ReleaseCountsOnlyStrictlyInside) {
  SetupLinked(true);
  struct Case {
    int x, y;
    bool action;
  } cases[] = {
      {0, 50, false},  {50, 0, false}, {128, 50, false}, {50, 128, false},
      {-1, 50, false}, {1, 1, true},   {127, 127, true}, {64, 64, true},
  };
  for (const auto& c : cases) {
    // The counter runs on through the loop, so each case compares with its value just before.
    const int before = w->actions;
    w->button->Event_MouseUp(c.x, c.y);
    EXPECT_EQ(w->actions - before, c.action ? 1 : 0) << c.x << "," << c.y;
  }
}

// Setup has already written the title, so the labels are emptied first. The release at x = 0 is on
// the edge and must leave them empty; the one at (10, 10) fills both.
TEST_F(CanvasButton, ReleaseInsideWritesTheLabels) {
  SetupLinked(true);
  w->title->Text("");
  w->text->Text("");
  w->button->Event_MouseUp(0, 10);
  EXPECT_EQ(w->title->Text(), "");
  w->button->Event_MouseUp(10, 10);
  EXPECT_EQ(w->title->Text(), "Title");
  EXPECT_EQ(w->text->Text(), "Help text");
}

// Sends the whole mouse sequence to a disabled button. The title is emptied beforehand so that any
// write to it would show.
TEST_F(CanvasButton, DisabledButtonIgnoresTheMouse) {
  SetupLinked(false);
  w->title->Text("");
  EXPECT_FALSE(w->button->Event_MouseDown(10, 10));
  w->button->Event_MouseUp(10, 10);
  w->button->Event_MouseEnter();
  EXPECT_FALSE(w->button->flag_inme);
  EXPECT_EQ(w->button->MouseCursor(), nullptr);
  w->button->Event_MouseExit();
  EXPECT_EQ(w->actions, 0);
  EXPECT_EQ(w->title->Text(), "");
  EXPECT_FALSE(w->sub->Enabled());
}

// Entering alone writes both labels, without a click. Leaving clears the inside flag and the
// cursor.
TEST_F(CanvasButton, EnteringAndLeavingAnEnabledButton) {
  SetupLinked(true);
  w->title->Text("");
  EXPECT_TRUE(w->button->Event_MouseDown(10, 10));
  w->button->Event_MouseEnter();
  EXPECT_TRUE(w->button->flag_inme);
  EXPECT_EQ(w->title->Text(), "Title");
  EXPECT_EQ(w->text->Text(), "Help text");
  w->button->Event_MouseExit();
  EXPECT_FALSE(w->button->flag_inme);
  EXPECT_EQ(w->button->MouseCursor(), nullptr);
}

// The refresh column is a running total, so the steps depend on their order: it goes 0, 1, 1, 2,
// rising when the state really changes. The push button and the title label must follow the button
// at each step.
TEST_F(CanvasButton, DisableActsOnlyOnAChange) {
  SetupLinked(true);
  struct Step {
    bool disable;
    int refreshes;
    bool enabled;
  } steps[] = {
      {false, 0, true},  // already enabled
      {true, 1, false},
      {true, 1, false},  // already disabled
      {false, 2, true},
  };
  for (const auto& s : steps) {
    w->button->Disable(s.disable);
    EXPECT_EQ(w->refreshes, s.refreshes);
    EXPECT_EQ(w->button->flag_enabled, s.enabled);
    EXPECT_EQ(w->sub->Enabled(), s.enabled);
    EXPECT_EQ(w->title->Enabled(), s.enabled);
  }
}

// The push button reaches the same action as a release on the picture, but leaves the labels
// alone.
TEST_F(CanvasButton, PushButtonClicksThePictureButton) {
  SetupLinked(true);
  w->title->Text("");
  w->sub->Push();
  EXPECT_EQ(w->actions, 1);
  EXPECT_EQ(w->title->Text(), "");  // no label update from the push button
  w->button->Disable(true);
  w->sub->Push();  // disabled with its picture button
  EXPECT_EQ(w->actions, 1);
}

// Setup is not called, so the push button has no picture button to pass the click to, although one
// exists in the window.
TEST_F(CanvasButton, PushButtonWithoutPictureButtonDoesNothing) {
  w->sub->Push();
  EXPECT_EQ(w->actions, 0);
}

}  // namespace
