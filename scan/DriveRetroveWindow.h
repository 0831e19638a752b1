#pragma once
// The scan window for one device of the drive table. This first form shows
// the device it was opened for; a name without a record opens nothing.

#include <memory>
#include <string>

#include "framework/window.h"

namespace fw {
class StaticText;
}

class DriveRetroveWindow : public fw::Window {
 public:
  void Layout() override;
  void CreateControls() override;
  void Constructor(const std::string& device);

  std::string device;
  std::shared_ptr<fw::StaticText> StaticText1;
};
