#pragma once
// The direct-recovery window for one device of the drive table, titled by
// its mode (Undelete or Retrove). This first form shows the device it was
// opened for; a name without a record opens nothing.

#include <memory>
#include <string>

#include "framework/window.h"

namespace fw {
class PushButton;
class StaticText;
}  // namespace fw

class DriveRetroveUndeleteWindow : public fw::Window {
 public:
  void Layout() override;
  void CreateControls() override;
  void Constructor(const std::string& device, const std::string& caption);

  std::string device;
  std::string filter;
  std::shared_ptr<fw::StaticText> StaticText1;
  std::shared_ptr<fw::StaticText> StaticText2;
  std::shared_ptr<fw::PushButton> PushButton1;
};
