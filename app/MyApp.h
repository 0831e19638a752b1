#pragma once
// The application object: owns the shared menu bar, receives the
// application's events (start-up, quit, activation) and its menu commands.

#include <memory>

#include "framework/application.h"

namespace fw {
class MenuItem;
}

class MyApp : public fw::Application {
 public:
  void Event_Deactivate() override;
  void Event_Activate() override;
  // The start-up sequence.
  void Event_Open() override;
  // The end of the quit sequence: the helper applications are told to quit
  // and the preview files removed.
  void Event_Close() override;

  bool _HelpMenu_Action();
  bool _AppleAbout_Action();
  bool _ApplekCaptionInstall_Action();
  bool _HelpVisitWebsite_Action();
  bool _HelpVisitGleanmasterPage_Action();
  bool _FileWebCheck_Action();
};

// Creates the one application object with the shared menu bar and registers
// it (before the event loop starts).
void _NewAppInstance();
// Drops it (process end, and between tests).
void _ReleaseAppInstance();

// The registered application object.
MyApp* App();
// The About item and the File > Web Check item of the application's menu bar.
std::shared_ptr<fw::MenuItem> AppleAbout();
std::shared_ptr<fw::MenuItem> FileWebCheck();
