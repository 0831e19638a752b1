#pragma once
// The uninstall window, a single shared instance (fw::Instance<
// gUnInstallWindow>()) that its opener shows modally. Uninstall removes the
// user-level copies at once, queues the root lines that remove the
// installed items, starts the queue and deletes the preferences file with
// the stored password; the application quits when the queue's bash has
// ended.

#include "install/InstallWindowBase.h"

class gUnInstallWindow : public InstallWindowBase {
 public:
  gUnInstallWindow();
  ~gUnInstallWindow() override;

  void Layout() override;
  void CreateControls() override;

  void gAuthenticatedShell1_ReadyToStart();
  void gAuthenticatedShell1_Done() override;
  // The uninstall procedure.
  void Uninstall();

 protected:
  void Start() override { Uninstall(); }

 private:
  void RemovePreferences();
  // The queue's last line ran.
  bool finished_ = false;
};
