/*
 * Shows a modal message with an icon and one or two buttons, and leaves the answer in `result`.
 * Layout and CreateControls set up the window; Constructor then fills in the texts, fits the
 * height and stays in ShowModal until the dialog is closed. While shown, the window is listed in
 * OpenDialogs, which Event_Deactivate consults. Event handlers do their work inside Guarded, so a
 * failure there ends only that piece of work.
 */
#include "foundation/gDialogWindow.h"

#include <algorithm>
#include <vector>

#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/application.h"
#include "framework/canvas.h"
#include "framework/errors.h"
#include "framework/graphics.h"
#include "framework/localized.h"
#include "framework/picture.h"
#include "framework/pushbutton.h"
#include "framework/statictext.h"

namespace {

namespace ls = gBrambletideLanguageStrings;

// Open dialogs, oldest first: only the newest brings itself back to the
// front when deactivated, so two open dialogs never take turns forever.
std::vector<const gDialogWindow*>& OpenDialogs() {
  // The pointers do not own their windows; Constructor must take each one out again before the
  // window can go away.
  static std::vector<const gDialogWindow*> open;
  return open;
}

template <class F>
void Guarded(F&& f) {
  // When the body fails, its remaining steps are skipped and the caller carries on after Guarded,
  // so later code must not assume that the body finished.
  fw::CatchAll(std::forward<F>(f), [] { gBrambletideGlobals1::Global_DoNothing(); });
}

}  // namespace

void gDialogWindow::Layout() {
  Title(fw::SystemGetLocalizedString("SubAppGlobals.kApplication_Name", "Gleanmaster"));
  Frame(fw::Frame::MovableModal);
  SetSize(300, 220);
  MinWidth(300);
  MinHeight(205);
  MaxWidth(32000);
  MaxHeight(32000);
  Placement(fw::Placement::ParentWindowCentred);
  BackColor(fw::kWhite);
  HasBackColor(true);
  CloseButton(false);
  Resizeable(false);
  MaximizeButton(false);
  MinimizeButton(true);
  Visible(true);
  MenuBarVisible(true);
}

void gDialogWindow::CreateControls() {
  Canvas1 = Add<fw::Canvas>("Canvas1");
  // Centred at the initial width: (300 - 128) / 2 = 86. CentreIcon keeps it so when the width
  // changes.
  Canvas1->SetBounds(86, 9, 128, 128);
  Canvas1->SetLocks(false, false, false, false);
  Canvas1->onPaint = [this](fw::Canvas&, fw::Graphics& g) { Canvas1_Paint(g); };

  StaticText1 = Add<fw::StaticText>("StaticText1");
  StaticText1->SetBounds(10, 145, 280, 25);
  // Locked on all sides, the text grows with the window; the height correction in Constructor
  // depends on this.
  StaticText1->SetLocks(true, true, true, true);
  StaticText1->Multiline(true);
  StaticText1->TextAlign(fw::StaticText::AlignCenter);
  StaticText1->TextColor(fw::kBlack);
  StaticText1->TextFont("SmallSystem");
  StaticText1->TextSize(0);
  StaticText1->Text("");

  // Index 0 is created first so that the default button is index 1.
  PushButton3_0 = Add<fw::PushButton>("PushButton3", 0);
  PushButton3_0->SetBounds(10, 175, 130, 30);
  PushButton3_0->SetLocks(false, false, false, true);
  PushButton3_0->Cancel(true);
  PushButton3_0->Caption(ls::kCaption_Cancel());
  PushButton3_0->TextFont("SmallSystem");
  PushButton3_0->TextSize(0);

  PushButton3_1 = Add<fw::PushButton>("PushButton3", 1);
  PushButton3_1->SetBounds(160, 175, 130, 30);
  PushButton3_1->SetLocks(false, false, false, true);
  PushButton3_1->Default(true);
  PushButton3_1->Caption(ls::kCaption_OK());
  PushButton3_1->TextFont("SmallSystem");
  PushButton3_1->TextSize(0);

  // Both buttons share one handler and are told apart by index alone: 1 confirms, 0 declines.
  for (const auto& b : {PushButton3_0, PushButton3_1})
    b->onAction = [this](fw::PushButton& sender) { PushButton3_Action(sender.Index()); };
}

void gDialogWindow::AddMenuHandlers() {
  AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
}

void gDialogWindow::Constructor(const fw::Text& message, int height, const fw::Text& affirmative,
                                const fw::Text& other) {
  bool ready = false;
  Guarded([&] {
    // Passing the OK caption as `other` asks for a single button. The second one is then disabled
    // as well as hidden.
    bool two = !fw::Equals(other, ls::kCaption_OK());
    PushButton3_0->Enabled(two);
    PushButton3_0->Visible(two);
    if (two) PushButton3_0->Caption(other);
    PushButton3_1->Caption(affirmative);
    StaticText1->Text(message);
    Height(height);
    // The height rule counts one line per 280 pixels of text; line breaks
    // and wrapping at word ends can need more: the window grows so that
    // nothing of the message is cut off.
    const int missing = StaticText1->TextHeightForWidth() - StaticText1->Height();
    if (missing > 0) Height(height + missing);
    CompleteConstruction();
    // Set last, so a failure in any step above leaves it false and the half-built dialog is not
    // shown.
    ready = true;
  });
  if (!ready) return;
  OpenDialogs().push_back(this);
  Guarded([&] { ShowModal(); });
  auto& open = OpenDialogs();
  // Runs even when ShowModal fails, because Guarded has absorbed the failure; otherwise a stale
  // pointer would stay in the list. Removal is by value, so it does not depend on this dialog
  // being the newest.
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

void gDialogWindow::Canvas1_Paint(fw::Graphics& g) {
  Guarded([&] {
    auto image = AppResources::iconaction();
    auto mask = AppResources::iconactionmask();
    if (!image || !mask) return;
    // Image and mask are both scaled to the canvas size and combined off screen, then drawn in one
    // step. If either is missing, nothing is painted.
    fw::Picture p(Canvas1->Width(), Canvas1->Height(), 32);
    p.Mask().GetGraphics().DrawPicture(*mask, 0, 0, p.Width(), p.Height());
    p.GetGraphics().DrawPicture(*image, 0, 0, p.Width(), p.Height());
    g.DrawPicture(p, 0, 0);
  });
}

void gDialogWindow::PushButton3_Action(int index) {
  Guarded([&] {
    // The answer is stored before closing, so it is in place when ShowModal returns.
    result = index == 1;
    Close();
  });
}

void gDialogWindow::Event_Deactivate() {
  Guarded([&] {
    // Only another window of this application loses to the dialog: showing
    // it while another program is active would take the focus from that one.
    const auto* app = fw::App();
    if (!app || !app->Frontmost()) return;
    const auto& open = OpenDialogs();
    if (IsOpen() && !open.empty() && open.back() == this) Show();
  });
}

bool gDialogWindow::Event_KeyDown(const std::string& key) {
  Guarded([&] {
    // Return and Enter confirm, Escape declines. Escape is handled here, so it works even when the
    // Cancel button is hidden.
    if (key == "\r" || key == "\x03") {
      result = true;
      Close();
    } else if (key == "\x1b") {
      result = false;
      Close();
    }
  });
  return false;
}

void gDialogWindow::CentreIcon() {
  // At width 300 this gives 150 - 64 = 86, the position set in CreateControls.
  Guarded([&] { Canvas1->Left(Width() / 2 - Canvas1->Width() / 2); });
}

void gDialogWindow::Event_Resized() {
  CentreIcon();
}

void gDialogWindow::Event_Resizing() {
  CentreIcon();
}

// Closes without touching `result`, which keeps the value it had before.
bool gDialogWindow::_FileClose_Action() {
  Guarded([&] { Close(); });
  return false;
}
