#pragma once
// The main window: the mode chooser with its three panels (Undelete, Retrove,
// Expert), each a picture button with a push button, a description and a
// device menu, beside the welcome canvas. It owns the device-change poller,
// the drive-list builder and the thread that fills the device menus.
//
// One implicit instance: fw::Instance<Window1>() returns it, making it on
// first use; the application shows it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/window.h"

namespace fw {
class Canvas;
class Graphics;
class MenuItem;
class PopupMenu;
class ProgressBar;
class Rectangle;
class StaticText;
class Thread;
class Timer;
}  // namespace fw

class gCanvasButton;
class gCanvasSubButton;
class gDriveArbiter;
class gDriveBuildDriveListClass;

class Window1 : public fw::Window {
 public:
  Window1();
  ~Window1() override;

  // Row maps of the three device menus: the BSD name of each row (the empty
  // text for a separator of the Expert menu).
  std::vector<std::string> drive0;
  std::vector<std::string> drive1;
  std::vector<std::string> drive2;

  // Unused by the system; kept as the window's declared state.
  std::string action;
  bool autofunction = false;
  std::int32_t list1ind = 0;

  // ---- controls, in creation order ----
  std::shared_ptr<fw::Rectangle> Rectangle2, Rectangle1, Rectangle3;
  std::array<std::shared_ptr<fw::Canvas>, 4> back;
  std::shared_ptr<fw::Canvas> Canvas1;
  std::shared_ptr<fw::ProgressBar> progress;
  std::shared_ptr<gDriveArbiter> DriveArbiter;
  std::shared_ptr<gDriveBuildDriveListClass> gDriveBuildDriveListClass1;
  std::shared_ptr<fw::Timer> Refresher;
  std::array<std::shared_ptr<fw::PopupMenu>, 3> PopupMenu1;
  std::shared_ptr<fw::StaticText> status;
  std::array<std::shared_ptr<fw::StaticText>, 3> desc;
  std::array<std::shared_ptr<gCanvasSubButton>, 3> subbutton;
  std::shared_ptr<fw::Thread> Thread1;
  std::array<std::shared_ptr<gCanvasButton>, 3> buttons;

  // ---- build steps ----
  void Layout() override;
  void CreateControls() override;
  void _CreateControls0();
  void AddMenuHandlers() override;

  // ---- painting ----
  void back_Paint(fw::Canvas& sender, fw::Graphics& g);
  void Canvas1_Paint(fw::Graphics& g);

  // ---- device cycle ----
  void DriveArbiter_DisableButtons();
  void DriveArbiter_BuildDriveList();
  void DriveArbiter_UpdateList();
  void gDriveBuildDriveListClass1_Start();
  void gDriveBuildDriveListClass1_Complete();
  void gDriveBuildDriveListClass1_GotDevice(std::int32_t n);
  void gDriveBuildDriveListClass1_GotQuantity(std::int32_t n);
  void Thread1_Run();
  void UpdateData();
  void Setup_Pops();

  // ---- mode buttons ----
  void InitialiseButton(std::int32_t index);
  void buttons_Open(gCanvasButton& sender);
  void buttons_RefreshWindow(gCanvasButton& sender);
  void buttons_Action(gCanvasButton& sender);

  // ---- menus ----
  bool _FileClose_Action();
  bool _kCaptionFilekCaptionRescan_Action();
  bool _FileAttachDiskImage_Action();
  bool _FileRescan_Action();

  // The items of the menu bar by name (null when the bar has none).
  std::shared_ptr<fw::MenuItem> MenuBarItem(const std::string& name) const;

  // ---- window events ----
  void Event_Open() override;
  void Event_Close() override;
  bool Event_CancelClose(bool appQuitting) override;
  bool Event_KeyDown(const std::string& key) override;

  // Row count of the Expert menu's first part (the volumes of the Undelete
  // menu); the grouped part follows.
  std::size_t Drive2FirstPartCount() const { return drive2FirstPart_; }

 private:
  void Fill();
  void RunBootDiscMountSequence();

  std::size_t drive2FirstPart_ = 0;
  bool fillRequested_ = false;
};
