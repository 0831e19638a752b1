#pragma once
// The modal install window. Creating one (fw::New<gInstallWindow>()) shows
// it modally and returns when it has closed; `success` tells whether it
// queued its install commands and started its privileged shell.
//
// For now a minimal window that installs nothing.

#include <memory>

#include "framework/pushbutton.h"
#include "framework/statictext.h"
#include "framework/window.h"

class gInstallWindow : public fw::Window {
 public:
  bool success = false;

  void Layout() override;
  void CreateControls() override;
  void Constructor();

  std::shared_ptr<fw::StaticText> StaticText1;
  std::shared_ptr<fw::PushButton> PushButton1;
};
