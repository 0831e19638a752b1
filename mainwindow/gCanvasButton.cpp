/*
 * Draws a masked picture scaled to the canvas and turns mouse events on it into one action for the
 * owner. Setup stores the pictures, texts and links and has to run first; until then painting
 * returns at once and the button counts as disabled. A click comes in through Event_MouseUp or,
 * from the linked push button, straight through DoAction, and both end in onAction. flag_enabled
 * gates the mouse handlers and picks the paint colours. Labels and push button are held weakly, so
 * each use locks them and skips those that are gone.
 */
#include "mainwindow/gCanvasButton.h"

#include "foundation/AppResources.h"
#include "framework/errors.h"
#include "framework/graphics.h"
#include "framework/mousecursor.h"
#include "framework/picture.h"
#include "framework/statictext.h"
#include "mainwindow/gCanvasSubButton.h"

namespace {
// The two fills go into the mask in Event_Paint, where grey instead of black fades the picture;
// black is also the colour of an enabled title.
constexpr fw::Color kBlackFill = fw::RGB(0, 0, 0);
constexpr fw::Color kDisabledFill = fw::RGB(192, 192, 192);
constexpr fw::Color kDisabledTitle = fw::RGB(128, 128, 128);
}  // namespace

gCanvasButton::~gCanvasButton() = default;

// Needs the button to be owned by a shared_ptr already, because shared_from_this is used for the
// back link; it cannot be called from a constructor.
void gCanvasButton::Setup(std::shared_ptr<fw::Picture> picture, std::shared_ptr<fw::Picture> mask,
                          std::shared_ptr<fw::Picture> overlay,
                          std::shared_ptr<fw::Picture> overlayMask, const std::string& title,
                          const std::string& text,
                          const std::shared_ptr<fw::StaticText>& titleLabel,
                          const std::shared_ptr<fw::StaticText>& textLabel, bool enabled,
                          const std::shared_ptr<gCanvasSubButton>& subButton) {
  button_sub = subButton;
  default_text = text;
  default_title = title;
  flag_enabled = enabled;
  flag_inme = false;
  overlay_image = std::move(overlay);
  overlay_mask = std::move(overlayMask);
  picture_image = std::move(picture);
  picture_mask = std::move(mask);
  statictext_text = textLabel;
  statictext_title = titleLabel;
  string_text = text;
  string_title = title;

  HelpTag(text);
  if (titleLabel) {
    titleLabel->Text(title);
    titleLabel->Enabled(flag_enabled);
    titleLabel->HelpTag(text);
  }
  if (subButton) {
    // The back link is weak too, so the pair does not keep each other alive.
    subButton->canvasbutton = std::static_pointer_cast<gCanvasButton>(shared_from_this());
    subButton->Caption(title);
    subButton->Enabled(flag_enabled);
    subButton->HelpTag(text);
  }
  Refresh(true);
}

void gCanvasButton::Disable(bool disable) {
  // The flags have opposite senses, so unequal values mean nothing changes: enabled (true) with
  // disable false returns here, enabled with disable true goes on.
  if (flag_enabled != disable) return;
  flag_enabled = !disable;
  if (auto t = statictext_title.lock()) t->Enabled(flag_enabled);
  if (auto b = button_sub.lock()) b->Enabled(flag_enabled);
  // No repaint happens here; the owner is told and decides what to redraw.
  if (onRefreshWindow) onRefreshWindow(*this);
}

// Does not test flag_enabled: Event_MouseUp has done so, and the push button is given the same
// enabled state.
void gCanvasButton::DoAction() {
  if (onAction) onAction(*this);
}

void gCanvasButton::Event_Paint(fw::Graphics& g) {
  fw::CatchAll([&] {
    if (!picture_image) return;
    const int w = g.Width();
    const int h = g.Height();
    if (w <= 0 || h <= 0) return;

    fw::Picture fill(w, h, 32);
    fw::Picture maskPic(w, h, 32);
    fw::Picture image(w, h, 32);

    fill.GetGraphics().ForeColor(flag_enabled ? kBlackFill : kDisabledFill);
    fill.GetGraphics().FillRect(0, 0, w, h);
    if (picture_mask)
      fill.Mask().GetGraphics().DrawPicture(*picture_mask, 0, 0, w, h, 0, 0, picture_mask->Width(),
                                            picture_mask->Height());
    // The fill colour, cut out by the picture's mask, becomes the mask of the final image, so
    // shape and fading are applied in one draw.
    maskPic.GetGraphics().DrawPicture(fill, 0, 0);

    image.GetGraphics().DrawPicture(*picture_image, 0, 0, w, h, 0, 0, picture_image->Width(),
                                    picture_image->Height());
    image.Mask().GetGraphics().DrawPicture(maskPic, 0, 0);
    g.DrawPicture(image, 0, 0);

    // The overlay takes the top right quarter: on a 100 by 60 canvas it is 50 by 30, drawn at (50,
    // 0).
    if (overlay_image) {
      const int ow = w / 2;
      const int oh = h / 2;
      if (ow > 0 && oh > 0) {
        fw::Picture over(ow, oh, 32);
        if (overlay_mask)
          over.Mask().GetGraphics().DrawPicture(*overlay_mask, 0, 0, ow, oh, 0, 0,
                                                overlay_image->Width(), overlay_image->Height());
        over.GetGraphics().DrawPicture(*overlay_image, 0, 0, ow, oh, 0, 0, overlay_image->Width(),
                                       overlay_image->Height());
        g.DrawPicture(over, w - ow, 0);
      }
    }

    // The title is painted only when neither a label nor a push button is there to show it.
    if (!string_title.empty() && !statictext_title.lock() && !button_sub.lock()) {
      g.ForeColor(flag_enabled ? kBlackFill : kDisabledTitle);
      g.TextFont("SmallSystem");
      g.TextSize(0);
      const int tw = g.StringWidth(string_title);
      // Centres the text: with w 100 and a text width of 40 it starts at x = 30.
      g.DrawString(string_title, w / 2 - tw / 2, h / 2 + g.TextHeight() / 2 - 3);
    }
  });
}

bool gCanvasButton::Event_MouseDown(int, int) {
  return flag_enabled;
}

void gCanvasButton::Event_MouseUp(int x, int y) {
  fw::CatchAll([&] {
    // Tested again, so a button disabled between press and release does nothing.
    if (!flag_enabled) return;
    // A release outside cancels the click. The edges at 0 count as outside: with a width of 100, x
    // from 1 to 99 is accepted.
    if (!(x > 0 && x < Width() && y > 0 && y < Height())) return;
    if (auto t = statictext_title.lock()) t->Text(string_title);
    if (auto t = statictext_text.lock()) t->Text(string_text);
    SetFocus();
    DoAction();
  });
}

void gCanvasButton::SetLabelTexts(bool repaintNow) {
  if (auto t = statictext_title.lock()) {
    t->Text(string_title);
    if (repaintNow) t->Refresh(true);
  }
  if (auto t = statictext_text.lock()) {
    t->Text(string_text);
    if (repaintNow) t->Refresh(true);
  }
}

void gCanvasButton::Event_MouseEnter() {
  fw::CatchAll([&] {
    if (!flag_enabled) return;
    flag_inme = true;
    SetLabelTexts(true);
    MouseCursor(AppResources::Hand());
  });
}

void gCanvasButton::Event_MouseExit() {
  fw::CatchAll([&] {
    if (!flag_enabled) return;
    flag_inme = false;
    SetLabelTexts(false);
    MouseCursor(nullptr);
  });
}

// Drops pictures and links; a later paint then stops at its picture_image check.
void gCanvasButton::Event_Close() {
  picture_image.reset();
  picture_mask.reset();
  overlay_image.reset();
  overlay_mask.reset();
  statictext_title.reset();
  statictext_text.reset();
  button_sub.reset();
}
