#pragma once
// A picture button: a canvas that draws a masked picture scaled to its size
// and behaves as a button. Disabled, it draws the picture faded and ignores
// the mouse. It may be linked to a push button that carries its caption and
// clicks it, and to two labels that show its title and its text.

#include <functional>
#include <memory>
#include <string>

#include "framework/canvas.h"

namespace fw {
class Picture;
class StaticText;
}  // namespace fw

class gCanvasSubButton;

class gCanvasButton : public fw::Canvas {
 public:
  std::shared_ptr<fw::Picture> picture_image;
  std::shared_ptr<fw::Picture> picture_mask;
  bool flag_enabled = false;
  std::weak_ptr<fw::StaticText> statictext_title;
  std::weak_ptr<fw::StaticText> statictext_text;
  std::string default_title;
  std::string default_text;
  bool flag_inme = false;
  std::shared_ptr<fw::Picture> overlay_image;
  std::shared_ptr<fw::Picture> overlay_mask;
  std::weak_ptr<gCanvasSubButton> button_sub;
  std::string string_title;
  std::string string_text;

  ~gCanvasButton() override;

  void Setup(std::shared_ptr<fw::Picture> picture, std::shared_ptr<fw::Picture> mask,
             std::shared_ptr<fw::Picture> overlay, std::shared_ptr<fw::Picture> overlayMask,
             const std::string& title, const std::string& text,
             const std::shared_ptr<fw::StaticText>& titleLabel,
             const std::shared_ptr<fw::StaticText>& textLabel, bool enabled,
             const std::shared_ptr<gCanvasSubButton>& subButton);
  // True disables, false enables; acts only on a change of state.
  void Disable(bool disable);
  // Raises Action (how the linked push button clicks this button).
  void DoAction();

  // Events for the owner.
  std::function<void(gCanvasButton&)> onAction;
  std::function<void(gCanvasButton&)> onRefreshWindow;

  // Handled here and not passed on.
  void Event_Paint(fw::Graphics& g) override;
  void Event_MouseUp(int x, int y) override;
  void Event_MouseExit() override;
  void Event_MouseEnter() override;
  bool Event_MouseDown(int x, int y) override;
  void Event_LostFocus() override {}
  bool Event_KeyDown(const std::string&) override { return false; }
  void Event_GotFocus() override {}
  void Event_MouseMove(int, int) override {}
  void Event_MouseDrag(int, int) override {}
  void Event_Close() override;

 private:
  void SetLabelTexts(bool repaintNow);
};
