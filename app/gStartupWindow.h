#pragma once
// The splash and About window: the program's pictures, name, version and
// rights notice. It closes on any key, any click, File > Close or its close
// box, and by itself when start-up is still under way three seconds after it
// opened. Control and Shift held while it opens bring up, a second later, a
// save dialog that chooses where the log goes.

#include <memory>

#include "framework/window.h"

namespace fw {
class Canvas;
class Graphics;
class StaticText;
class Timer;
}  // namespace fw

class gStartupWindow : public fw::Window {
 public:
  void Layout() override;
  void CreateControls() override;
  void AddMenuHandlers() override;
  void Event_Open() override;
  bool Event_KeyDown(const std::string& key) override;
  bool Event_MouseDown(int x, int y) override;

  void Canvas1_Paint(fw::Graphics& g);
  void Timer1_Action();
  void Timer2_Action();
  void Canvas2_Paint(fw::Graphics& g);
  void Canvas3_Open();
  void Canvas3_Paint(fw::Graphics& g);
  bool _FileClose_Action();

  std::shared_ptr<fw::Canvas> Canvas1;
  std::shared_ptr<fw::StaticText> StaticText1;
  std::shared_ptr<fw::StaticText> StaticText2;
  std::shared_ptr<fw::StaticText> StaticText3;
  std::shared_ptr<fw::Timer> Timer1;
  std::shared_ptr<fw::Timer> Timer2;
  std::shared_ptr<fw::Canvas> Canvas2;
  std::shared_ptr<fw::Canvas> Canvas3;
};
