#pragma once
// The push button under a picture button: it carries the picture button's
// caption and enabled state, and a click on it clicks the picture button.

#include <memory>

#include "framework/pushbutton.h"

class gCanvasButton;

class gCanvasSubButton : public fw::PushButton {
 public:
  std::weak_ptr<gCanvasButton> canvasbutton;

  ~gCanvasSubButton() override;

  // Handled here: the owner gets no Action from this button.
  void Event_Action() override;
  void Event_MouseEnter() override;
  void Event_MouseExit() override;
};
