#pragma once
// The modal install window. Creating one (fw::New<gInstallWindow>()) shows
// it modally and returns when it has closed; `success` tells whether the
// tools are in place afterwards (current and root's alone).
//
// Install stages a fresh user-level copy of every listed item, then queues
// the root lines that put the items into their system folders and starts
// the queue; the window closes when the queue's bash has ended.

#include <functional>
#include <string>

#include "install/InstallWindowBase.h"

class gInstallWindow : public InstallWindowBase {
 public:
  gInstallWindow();
  ~gInstallWindow() override;

  bool success = false;

  void Layout() override;
  void CreateControls() override;
  void Constructor();

  void gAuthenticatedShell1_Done() override;
  void Event_Resized() override;
  void Event_Resizing() override;
  void Event_Close() override;
  // The installation procedure.
  void Install();

  // Opens one modally; its success once it has closed. The start-up check
  // opens the window through this (ShellModule::InstallWindowOpener).
  static bool OpenModal();

  // Called after construction, before the modal loop (tests act from here
  // as a user would).
  static inline std::function<void(gInstallWindow&)> OpenedHook;

 protected:
  void Start() override { Install(); }

 private:
  void CentreLogo();
  // A failed install: the message, success false, the window closed.
  void Local_Fail(const fw::Text& message);
  // Every listed tool installed, current and root's alone.
  bool Local_Installed() const;
  bool closing_ = false;
};
