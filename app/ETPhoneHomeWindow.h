#pragma once
// The new-version window: tells the user that a newer version is available,
// offers its web page and lets the user switch off further checks.

#include <memory>

#include "framework/text.h"
#include "framework/window.h"

namespace fw {
class CheckBox;
class PushButton;
class StaticText;
}  // namespace fw

class ETPhoneHomeWindow : public fw::Window {
 public:
  void Layout() override;
  void CreateControls() override;
  void AddMenuHandlers() override;
  void Event_Close() override;

  void CheckBox1_Action();
  void PushButton1_Action();
  bool _FileClose_Action();

  // The address the OK button opens.
  static fw::Text UpgradeAddress();

  std::shared_ptr<fw::StaticText> StaticText1;
  std::shared_ptr<fw::CheckBox> CheckBox1;
  std::shared_ptr<fw::PushButton> PushButton1;
};
