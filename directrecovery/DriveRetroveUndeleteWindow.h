#pragma once
// The window of one direct recovery: the scanner, run as the administrator
// through the window's privileged command queue, writes every found file of
// the chosen categories straight into a new dated folder. The title is the
// mode: "Undelete" scans the free extents of a mounted volume that the
// block-map tool lists first; any other title scans the whole device.
//
// The main window creates it with fw::New<DriveRetroveUndeleteWindow>(
// device, caption). A device without a drive record leaves no window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/run_guard.h"
#include "framework/text.h"
#include "framework/window.h"
#include "system/ElfData.h"
#include "system/FolderItem.h"

namespace fw {
class Canvas;
class Graphics;
class ListBox;
class PushButton;
class Rectangle;
class StaticText;
class Timer;
}  // namespace fw

class gAuthenticatedShell;
class DriveRetroveProgressWindow;

class DriveRetroveUndeleteWindow : public fw::Window {
 public:
  DriveRetroveUndeleteWindow();
  ~DriveRetroveUndeleteWindow() override;

  // ---- construction and layout ----
  void Layout() override;
  void CreateControls() override;
  void AddMenuHandlers() override;
  void Constructor(const std::string& device, const std::string& caption);

  // ---- state and start ----
  // The source line: "-d " + the raw device path + "//".
  fw::Text Process_WriteName();
  // Writes the next free extent's option line, or "q".
  void Setup_NewSegment();
  // The end of a run: the renaming offer, the output folder, the close.
  void Cleanup_StopScanning();
  void Cleanup_Reset();
  void Setup_StartFullScan();
  void Progress_Open();
  void Progress_Close();
  void PushButton1_Action();
  // Whether the title names the free-space mode.
  bool Local_IsUndelete() const;
  // The whole-device option line for the current output folder.
  fw::Text Local_RetroveLine() const;
  // The option line of one free extent (bytes).
  fw::Text Local_ExtentLine(double start, double length) const;
  // Why the run that just finished did nothing or stopped short (empty when
  // it ran to its end).
  fw::Text Local_FailureMessage() const;

  // ---- scanner output ----
  void gAuthenticatedShell1_GotLine(const sys::ElfData& line);
  void Timer_RanOutOfSpace_Action();
  void Timer_CompletedScanning_Action();
  void Event_Close() override;
  bool Event_KeyDown(const std::string& key) override;
  bool Event_CancelClose(bool appQuitting) override;
  bool _FileClose_Action();

  // ---- window and category strip ----
  void Canvas1_Paint(fw::Graphics& g);
  bool ListBox1_CellBackgroundPaint(fw::Graphics& g, int row, int column);
  bool ListBox1_CellClick(int row, int column, int x, int y);
  bool ListBox1_CellTextPaint(fw::Graphics& g, int row, int column, int x, int y);
  void back_Paint(int index, fw::Graphics& g);
  bool back_MouseDown(int index, int x, int y);

  // Message dialogs go through this when set (tests answer them here):
  // message, right (default) caption, left caption; true for the right one.
  static inline std::function<bool(const fw::Text&, const fw::Text&, const fw::Text&)> DialogHook;

  // ---- properties ----
  fw::Text thedevice;
  double devsize = 0;
  fw::Text dablocksizeyo;
  fw::Text myformat;
  fw::Text myfilter;
  sys::FolderItemPtr Output_Folder;
  std::vector<fw::Text> CarvetellLines1;
  sys::ElfData blankdata;
  double rangesmax = 0;
  std::int32_t rangesindex = 0;
  double scanskipped = 0;
  double lastend = 0;
  double blocksread = 0;
  std::int32_t filecounter = 0;
  std::int32_t BadBlocks = 0;
  bool executing = false;
  // A step of the run that fails while it runs ends the run visibly, from the
  // event loop: the line handler opens no dialog itself.
  fw::RunGuard directRun{[this] { return executing; },
                         [this](const std::string&) { Local_EndRunFailed(); },
                         fw::RunGuard::Ending::FromEventLoop};
  std::shared_ptr<DriveRetroveProgressWindow> myprogress;
  std::int32_t devblockratio = 0;
  bool fataldiskerror = false;
  // The block-map tool printed its whole table ("Voidscout,COMPLETED").
  bool mapcompleted = false;
  // The reason of the scanner's first Error line in this run.
  fw::Text scannererror;

  // ---- controls, in the order of creation ----
  std::shared_ptr<fw::Rectangle> Rectangle1;
  std::shared_ptr<gAuthenticatedShell> gAuthenticatedShell1;
  std::shared_ptr<fw::Canvas> Canvas1;
  std::shared_ptr<fw::Timer> Timer_RanOutOfSpace;
  std::shared_ptr<fw::Timer> Timer_CompletedScanning;
  std::shared_ptr<fw::StaticText> StaticText1;
  std::shared_ptr<fw::ListBox> ListBox1;
  std::shared_ptr<fw::PushButton> PushButton1;
  // The caption bars, a control array of elements 3 (footer) and 0 (header).
  std::shared_ptr<fw::Canvas> back3;
  std::shared_ptr<fw::Canvas> back0;

 private:
  bool Local_Dialog(const fw::Text& message, const fw::Text& right, const fw::Text& left);
  void Local_Notice(const fw::Text& message);
  // The progress step for a "FilesCreated" line.
  void Local_ShowProgress(const std::string& line);
  // Ends a run that could not be done: the message, the empty output
  // folder removed; the window stays open.
  void Local_FailedEnd(const fw::Text& message);
  // Ends the run whose step failed with an unexpected error.
  void Local_EndRunFailed();
};
