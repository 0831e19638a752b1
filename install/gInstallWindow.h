#pragma once
// The modal install window. Creating one (fw::New<gInstallWindow>()) shows
// it modally and returns when it has closed; `success` tells whether the
// tools are in place afterwards (current and root's alone).
//
// Install stages a fresh user-level copy of every listed item, then queues
// the root lines that put the items into their system folders and starts
// the queue; the window closes when the queue's bash has ended.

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

class gInstallWindow : public fw::Window {
 public:
  gInstallWindow();
  ~gInstallWindow() override;

  bool success = false;

  void Layout() override;
  void CreateControls() override;
  void AddMenuHandlers() override;
  void Constructor();

  void Canvas1_Paint(fw::Graphics& g);
  void gAuthenticatedShell1_Done();
  void PushButton1_Action();
  void Canvas2_Paint(fw::Graphics& g);
  bool Event_KeyDown(const std::string& key) override;
  void Event_Resized() override;
  void Event_Resizing() override;
  bool _FileClose_Action();
  void Event_Close() override;
  // The installation procedure.
  void Install();

  std::shared_ptr<fw::Rectangle> Rectangle1;
  std::shared_ptr<fw::Canvas> Canvas1;
  std::unique_ptr<gAuthenticatedShell> gAuthenticatedShell1;
  std::shared_ptr<fw::ProgressBar> ProgressBar1;
  std::shared_ptr<fw::PushButton> PushButton1;
  std::shared_ptr<fw::Canvas> Canvas2;
  std::shared_ptr<fw::StaticText> StaticText1;

  // Opens one modally; its success once it has closed. The start-up check
  // opens the window through this (ShellModule::InstallWindowHook).
  static bool OpenModal();

  // Called after construction, before the modal loop (tests act from here
  // as a user would).
  static inline std::function<void(gInstallWindow&)> OpenedHook;

 private:
  void CentreLogo();
  // A failed install: the message, success false, the window closed.
  void Local_Fail(const fw::Text& message);
  // Every listed tool installed, current and root's alone.
  bool Local_Installed() const;
  bool closing_ = false;
};
