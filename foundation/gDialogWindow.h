#pragma once
// The modal message window behind Global_Dialog: an icon, the message and
// one or two buttons. Right button (index 1) is the default (Return/Enter,
// true), left button (index 0) the cancel one (Escape, false).

#include <memory>

#include "framework/text.h"
#include "framework/window.h"

namespace fw {
class Canvas;
class Graphics;
class PushButton;
class StaticText;
}  // namespace fw

class gDialogWindow : public fw::Window {
 public:
  bool result = false;

  void Layout() override;
  void CreateControls() override;
  void AddMenuHandlers() override;
  // Fills the window, sets its height and shows it modally; returns when closed.
  void Constructor(const fw::Text& message, int height, const fw::Text& affirmative,
                   const fw::Text& other);

  void Canvas1_Paint(fw::Graphics& g);
  void PushButton3_Action(int index);
  void Event_Deactivate() override;
  bool Event_KeyDown(const std::string& key) override;
  void Event_Resized() override;
  void Event_Resizing() override;
  bool _FileClose_Action();

  std::shared_ptr<fw::Canvas> Canvas1;
  std::shared_ptr<fw::StaticText> StaticText1;
  std::shared_ptr<fw::PushButton> PushButton3_0;
  std::shared_ptr<fw::PushButton> PushButton3_1;

 private:
  void CentreIcon();
};
