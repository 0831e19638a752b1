#pragma once
// The format window: the scanner's built-in formats (listed by running it as
// the administrator) beside the user's custom formats, and the learner that
// derives a new custom format from sample files. Its choices reach the scan
// window through DriveRetroveFunctions::retroveformats when it closes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/RetroveFormatChoices.h"
#include "framework/text.h"
#include "framework/window.h"
#include "system/FolderItem.h"

namespace fw {
class Canvas;
class Graphics;
class ListBox;
class ProgressBar;
class PushButton;
class Rectangle;
class StaticText;
class Timer;
}  // namespace fw
namespace sys {
class Shell;
}
class gAuthenticatedShell;

class DriveRetroveFormatsWindow : public fw::Window {
 public:
  DriveRetroveFormatsWindow();
  ~DriveRetroveFormatsWindow() override;

  void Layout() override;
  void CreateControls() override;
  void AddMenuHandlers() override;
  // Accepts dropped files, starts the built-in listing and loads the custom
  // formats. The caller shows the window (ShowModalWithin).
  void Constructor();

  // ---- built-in listing and custom list ----
  void gAuthenticatedShell4_GotLine(const fw::Text& line);
  void gAuthenticatedShell4_ReadyToStart();
  void Timer1_Action();
  void PushButton1_Action();
  bool ListBox1_KeyDown(const std::string& key);
  void ListBox1_CellLostFocus(int row, int column);
  void Canvas1_Paint(int index, fw::Graphics& g);
  void Event_Close() override;
  bool _FileQuit_Action();
  void SetButtons();
  void GetFiles();
  void SaveData();

  // ---- learner ----
  bool ListBox3_KeyDown(const std::string& key);
  // The sample file a drag of that row carries.
  std::vector<std::string> ListBox3_DragRow(int row);
  void PushButton2_Action();
  void Shell1_Completed();
  void Shell1_DataAvailable();
  void Event_DropObject(const std::vector<std::filesystem::path>& items, int action) override;
  bool _FileOpen_Action();
  void AddFile(const sys::FolderItemPtr& file);
  void shellExecute();
  void shellDataProcess(const fw::Text& text);
  fw::Text getnewoutput();
  void addtodb();
  void ReportStatus();

  // The listing's option line until it is sent.
  fw::Text command;

  // Learner state.
  std::vector<sys::FolderItemPtr> FileDropped;
  std::vector<std::int32_t> SOFIdentifierOffsets;
  std::vector<fw::Text> SOFIdentifierBytes;
  std::vector<std::int32_t> EOFIdentifierExtras;
  std::vector<fw::Text> EOFIdentifierBytes;
  std::array<bool, 6> cond{};

  // Controls.
  std::shared_ptr<fw::Rectangle> Rectangle1;
  std::shared_ptr<gAuthenticatedShell> gAuthenticatedShell4;
  std::shared_ptr<fw::ListBox> ListBox2;
  std::shared_ptr<fw::Timer> Timer1;
  std::shared_ptr<fw::PushButton> PushButton1;
  std::shared_ptr<fw::ListBox> ListBox1;
  std::shared_ptr<fw::ListBox> ListBox3;
  std::shared_ptr<fw::ProgressBar> ProgressBar1;
  std::shared_ptr<fw::PushButton> PushButton2;
  std::shared_ptr<fw::StaticText> StaticText1;
  std::shared_ptr<fw::StaticText> StaticText2;
  std::shared_ptr<sys::Shell> Shell1;
  std::shared_ptr<fw::StaticText> StaticText3;
  std::shared_ptr<fw::StaticText> StaticText4;
  std::array<std::shared_ptr<fw::Canvas>, 3> Canvas1;
  std::shared_ptr<fw::Rectangle> Rectangle2;

 private:
  // Tells the user of a store that could not be read (once) or not saved.
  void Local_ReportStore(DriveRetroveFunctions::StoreWrite written);
  // Output of the pattern tool not yet ended by CR.
  fw::Text partial_;
  bool refusalShown_ = false;
};
