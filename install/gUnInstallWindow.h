#pragma once
// The uninstall window, a single shared instance (fw::Instance<
// gUnInstallWindow>()) that its opener shows modally. Uninstall removes the
// user-level copies at once, queues the root lines that remove the
// installed items, starts the queue and deletes the preferences file with
// the stored password; the application quits when the queue's bash has
// ended.

#include <functional>
#include <memory>
#include <string>

#include "framework/canvas.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/rectangle.h"
#include "framework/statictext.h"
#include "framework/window.h"
#include "privileged/gAuthenticatedShell.h"

class gUnInstallWindow : public fw::Window {
 public:
  gUnInstallWindow();
  ~gUnInstallWindow() override;

  void Layout() override;
  void CreateControls() override;
  void AddMenuHandlers() override;

  void Canvas1_Paint(fw::Graphics& g);
  void gAuthenticatedShell1_ReadyToStart();
  void gAuthenticatedShell1_Done();
  void Canvas2_Paint(fw::Graphics& g);
  void PushButton1_Action();
  bool Event_KeyDown(const std::string& key) override;
  bool _FileClose_Action();
  // The uninstall procedure.
  void Uninstall();

  std::shared_ptr<fw::Rectangle> Rectangle1;
  std::shared_ptr<fw::Canvas> Canvas1;
  std::unique_ptr<gAuthenticatedShell> gAuthenticatedShell1;
  std::shared_ptr<fw::ProgressBar> ProgressBar1;
  std::shared_ptr<fw::StaticText> StaticText1;
  std::shared_ptr<fw::Canvas> Canvas2;
  std::shared_ptr<fw::PushButton> PushButton1;

 private:
  void RemovePreferences();
  // The queue's last line ran.
  bool finished_ = false;
};
