#pragma once
// The expert-mode scan window: one window scans one source (a device or
// volume named by its device name, or a disk-image file or folder), keeps
// what the scanner finds in its found-file model, lists it grouped by type,
// previews one file, recovers a selection and saves or reloads the results.
//
// The model is the six parallel array_ lists: index i of each describes the
// same found file, ordered by start offset; that index is the file's
// identity for the list (column 2 of a file row), the preview, the recovery
// and the archive. The lists are BlockLists, so that a file filed ahead of
// many others does not move them all.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/run_guard.h"
#include "framework/text.h"
#include "framework/window.h"
#include "scan/BlockList.h"
#include "system/ElfData.h"
#include "system/FolderItem.h"

namespace fw {
class Canvas;
class CheckBox;
class Graphics;
class ListBox;
class MenuItem;
class PushButton;
class Rectangle;
class StaticText;
class Thread;
class Timer;
}  // namespace fw

class gAuthenticatedShell;
class DriveRetroveProgressWindow;

class DriveRetroveWindow : public fw::Window {
 public:
  DriveRetroveWindow();
  ~DriveRetroveWindow() override;

  // ---- construction and layout ----
  void Layout() override;
  void CreateControls() override;
  void _CreateControls0();
  void AddMenuHandlers() override;
  // The device constructor: `device` is a device name of gDrives without
  // "/dev/". A name without a record leaves no window (nothing is shown).
  void Constructor(const std::string& device);

  // ---- window events ----
  void Event_Open() override;
  void Event_Close() override;
  bool Event_KeyDown(const std::string& key) override;

  // ---- option boxes and filter ----
  void CheckBox1_Action();
  void CheckBox3_Action();
  // gPrefs_RetroveFilter, with one more "1" while CheckBox3 is checked.
  fw::Text Get_MyFilter();

  // ---- found-file model ----
  void Process_FoundFile(const fw::Text& extension, const fw::Text& type, double start,
                         double length, const fw::Text& source);
  void Cleanup_Reset();
  std::int32_t Process_FileCount();
  // Whether a file of type and source at start is in the model; at is the
  // index after the files whose start is equal (where it would be inserted).
  bool Local_AlreadyFiled(std::size_t at, const fw::Text& type, double start,
                          const fw::Text& source);
  // The files' keys once a run of equal starts grew long (folder sources
  // put every file of a folder at 0): rebuilt when the lists were changed
  // other than by filing.
  void Local_SyncFiledKeys();
  // Inserts a file at index at of the six lists (and its key).
  void Local_InsertFound(std::size_t at, const fw::Text& extension, const fw::Text& type,
                         double start, double length, const fw::Text& source);
  // The type's folder row in the list, -1 when it has none.
  int Local_TypeRow(const fw::Text& type);
  // The revisions of the lists that the keys are made of.
  std::array<std::uint64_t, 3> Local_KeyRevisions() const;
  std::unordered_set<std::uint64_t> filedkeys;
  bool filedkeysactive = false;
  std::array<std::uint64_t, 3> filedkeysrevision{};
  // The row of each type's folder row, by the type as filed (checked before use).
  std::unordered_map<fw::Text, int> typerows;
  // Files many found files at once, with the result of filing them one by
  // one in this order through Process_FoundFile (filter, duplicates, start
  // order, type folder counts), with the files-found text set once.
  struct FoundEntry {
    fw::Text extension, type;
    double start = 0;
    double length = 0;
    fw::Text source;
  };
  void Local_FileBatch(std::vector<FoundEntry>& batch);
  // Found-file lines of a scan that came out of start order wait here and are
  // filed as one batch at the scan's next other line, or at once when the
  // event loop is free (Timer_FileFound), and before anything reads the model.
  std::vector<FoundEntry> pendingfound;
  void Local_FileFound(FoundEntry entry);
  void Local_FlushFound();
  // Flushes when the last flush is half a second old.
  void Local_FlushFoundDue();
  std::chrono::steady_clock::time_point lastflush{};
  // The files-found text under the list, for the files the model holds.
  void Local_ShowFileCount();

  // ---- found-file list ----
  void ListBox1_ExpandRow(int row);
  bool ListBox1_CompareRows(int row1, int row2, int column, int& result);
  bool ListBox1_MouseDown(int x, int y);
  bool _EditSelectAll_Action();

  // ---- results archive ----
  void SaveThread_Run();
  void OpenThread_Run();
  void PushButton4_Action();
  bool _FileSave_Action();
  bool _FileOpen_Action();
  // An archive's source may be filed: a disk of the device map (its raw node
  // in the device folder), or a file or folder the user can read.
  static bool Local_SourceAllowed(const fw::Text& source);

  // ---- progress window of every run ----
  void Progress_Open();
  void Progress_Close();

  // ---- chrome, menus, keys ----
  void Canvas1_Paint(int index, fw::Graphics& g);
  bool Canvas1_MouseDown(int index, int x, int y);
  void Timer1_Action();
  void PushButton2_Open();
  void PushButton2_Action();
  bool _FileClose_Action();
  bool _FileQuit_Action();
  // The caption of section bar `index` (0 Found, 1 Options, 2 footer,
  // 3 Instructions).
  static fw::Text Canvas1_Caption(int index);

  // Items of the window's menu bar, by name (null when absent).
  std::shared_ptr<fw::MenuItem> FileMenu() const;
  std::shared_ptr<fw::MenuItem> FileOpen() const;
  std::shared_ptr<fw::MenuItem> FileSave() const;
  std::shared_ptr<fw::MenuItem> FileClose() const;
  std::shared_ptr<fw::MenuItem> FileRescan() const;
  std::shared_ptr<fw::MenuItem> FileAttachDiskImage() const;
  std::shared_ptr<fw::MenuItem> FileWebCheck() const;
  std::shared_ptr<fw::MenuItem> FileQuit() const;
  std::shared_ptr<fw::MenuItem> EditMenu() const;
  std::shared_ptr<fw::MenuItem> EditUndo() const;
  std::shared_ptr<fw::MenuItem> UntitledMenu1() const;
  std::shared_ptr<fw::MenuItem> EditCut() const;
  std::shared_ptr<fw::MenuItem> EditCopy() const;
  std::shared_ptr<fw::MenuItem> EditPaste() const;
  std::shared_ptr<fw::MenuItem> EditClear() const;
  std::shared_ptr<fw::MenuItem> UntitledMenu0() const;
  std::shared_ptr<fw::MenuItem> EditSelectAll() const;
  std::shared_ptr<fw::MenuItem> HelMenu() const;
  std::shared_ptr<fw::MenuItem> HelpMenu() const;
  std::shared_ptr<fw::MenuItem> AppleAbout() const;
  std::shared_ptr<fw::MenuItem> UntitledMenu4() const;
  std::shared_ptr<fw::MenuItem> ApplekCaptionInstall() const;
  std::shared_ptr<fw::MenuItem> HelpVisitWebsite() const;
  std::shared_ptr<fw::MenuItem> UntitledMenu3() const;

  // ---- runs: scan, preview, recovery, sources ----
  // Scan run: Start, the command queue, the option lines, the scan shell's
  // lines and the end of a scan.
  void PushButton3_Action();
  void Setup_PreCheck();
  void Setup_StartFullScan();
  double Setup_GetOffset();
  void Setup_NewSegment();
  fw::Text Process_WriteName();
  void gAuthenticatedShell1_GotLine(const sys::ElfData& line);
  // The scan's progress step for a "FilesCreated" line.
  void Local_ScanProgress(const std::string& line);
  void Timer_CompletedScanning_Action();
  // The whole-source option line (sets rangesindex, rangesmax, scanskipped).
  fw::Text Setup_WholeDeviceLine();
  // The option line of one free extent, in bytes.
  fw::Text Setup_SegmentLine(double startBytes, double lengthBytes);

  // Recovery: set-up (button and thread) and run (recovery shell, timers).
  void PushButton1_Action();
  void Thread_GeneralRetrove_Run();
  void gAuthenticatedShell3_GotLine(const sys::ElfData& line);
  bool Process_GetNextFile();
  // The recovery's answer to an option prompt: the next chosen file's line,
  // or "q" (and the end step armed) when none is left.
  void Local_AnswerRecoveryPrompt();
  void Process_RetrovedFile(const fw::Text& extension, const fw::Text& type, double start,
                            double length, const fw::Text& field7, const fw::Text& source,
                            const fw::Text& path);
  void Timer_CompletedRetrove_Action();
  void Timer_RanOutOfSpace_Action();
  // The output disk of the recovery under way reported itself full: no
  // further file is handed out and the run ends as out of space only.
  bool outofspace = false;
  // prefix + the options of found file i + " -p " + suffix.
  fw::Text Process_RecoveryLine(int index);

  // Preview of one found file.
  void ListBox1_Change();
  void gAuthenticatedShell2_GotLine(const sys::ElfData& line);
  void Process_FoundFilePreview(const fw::Text& extension, const fw::Text& type, double start,
                                double length, const fw::Text& source, const fw::Text& path);
  // The extraction line of found file i.
  fw::Text Process_PreviewLine(int index);

  // A disk-image file or a folder as the source, and the count pass.
  void Constructor(const sys::FolderItemPtr& source);
  void CountThread_Run();
  void Process_AddFile(const sys::FolderItemPtr& item);

  // Shared by the runs (their dialogue with the scanner: scan/ScannerDialogue.h).
  // "11111", six "1" for a product name that starts "Deepsleuthworks".
  static fw::Text Local_ExtractFilter();
  // The record's "Size" text; throws when the device has left gDrives.
  fw::Text Local_DeviceSizeText() const;
  // " -c " + the custom-formats file + "//" while that file exists, else "".
  static fw::Text Local_CustomFormatsPiece();
  // The raw node of a device source: the device folder + "r" + thedevice.
  fw::Text Local_RawDevicePath() const;
  // The source is a folder: its files' source lines begin "-i ".
  bool Local_FolderSource() const;
  // ---- keeping the runs apart ----
  // The scan, the recovery and the archive share one progress window: while
  // one runs, the controls that would start another are disabled (Recover
  // also needs a selection). Called at every start and end of a run.
  void Local_UpdateRunButtons();
  // A scan, a count pass, a recovery or an archive open or save is under way.
  bool Local_RunUnderway() const;
  // The progress window's Stop, or the progress window closed by the user:
  // the scan and the recovery end at once (the threads notice it themselves).
  void Local_ProgressStopped();
  // The cancel step of the scan: the state is cleared before the shell is
  // killed (the kill runs the event loop).
  void Local_StopScan(bool byUser);
  // The cancel step of the recovery.
  void Local_StopRecovery();
  // Inside a thread of the window: yields once, then whether the window is
  // still open (a closed window's threads end without touching it again).
  bool Local_YieldOpen();
  // The progress window is there, open and not stopped.
  bool Local_ProgressLive() const;
  // The device's record has left gDrives (a device source only).
  bool Local_DeviceGone() const;
  // The scan's state cleared, its progress window closed, the buttons updated.
  void Local_SettleScanEnd();
  // Ends the scan (state settled, shell killed) and then says why.
  void Local_EndScanWith(const fw::Text& message);
  // Ends the scan that cannot start or go on because the device has gone.
  void Local_EndScanDeviceGone();
  // Ends the scan with the message that the source could not be read.
  void Local_EndScanUnreadable();
  // Ends the scan whose step failed with an unexpected error.
  void Local_EndScanFailed();
  // The end of the recovery: how many of the chosen files were written whole.
  void Local_EndRecovery();
  // The file whose option line was sent last ends: counted as recovered
  // when the scanner reported it written whole, else as failed.
  void Local_SettlePendingFile();

  // Ends the recovery whose step failed with an unexpected error.
  void Local_EndRecoveryFailed();
  // A step of the recovery that fails while it runs ends it visibly.
  fw::RunGuard recoveryRun{[this] { return recovering; },
                           [this](const std::string&) { Local_EndRecoveryFailed(); }};
  // A step of the scan that fails while it runs ends the scan visibly.
  fw::RunGuard scanRun{[this] { return executing; },
                       [this](const std::string&) { Local_EndScanFailed(); }};
  bool counting = false;      // the count pass of a folder source runs
  bool recovering = false;    // a recovery (set-up or run) is under way
  bool archivebusy = false;   // an archive is being opened or saved
  bool scanfinished = false;  // "Finished" came: the end step is due
  bool startingscan = false;  // the scan shell is being (re)started
  double fatalat = -1;        // the byte a fatal disk error named, -1 when none
  // The chosen files, fixed when the recovery is set up (by model index).
  struct ChosenFile {
    double start = 0;
    double length = 0;
    fw::Text type, extension, source;
  };
  std::map<std::int32_t, ChosenFile> recoveryset;
  std::int32_t recoverychosen = 0;  // files chosen for the recovery under way
  std::int32_t recoveredwhole = 0;  // of them, written whole
  bool recoverypending = false;     // the file at recind was sent, not yet settled
  bool recoverypendingok = false;   // ... and reported written whole
  fw::Text datedfolder;             // the output folder this recovery created
  // ---- end of runs ----

  // ---- properties ----
  BlockList<fw::Text> array_extension;
  BlockList<fw::Text> array_type;
  double blocksread = 0;
  sys::ElfData blankdata;
  bool cancelled = false;
  bool executing = false;
  fw::Text dablocksizeyo;
  sys::FolderItemPtr thefolderitem;
  BlockList<double> array_start;
  std::vector<bool> array_selected;
  std::vector<fw::Text> CarvetellLines1;
  std::vector<fw::Text> CarvetellSources3;
  std::vector<fw::Text> CarvetellLines2;
  std::vector<fw::Text> CarvetellSources2;
  BlockList<double> array_length;
  fw::Text myformat;
  bool fataldiskerror = false;
  std::int32_t updatecounter = 0;
  fw::Text prefix;
  BlockList<fw::Text> array_source;
  std::int32_t devblockratio = 0;
  double devsize = 0;
  fw::Text thedevice;
  fw::Text suffix;
  std::int32_t recind = 0;
  double rangesmax = 0;
  std::int32_t rangesindex = 0;
  std::shared_ptr<DriveRetroveProgressWindow> myprogress;
  double scanskipped = 0;
  bool started = false;
  std::int32_t filecounter = 0;
  sys::FolderItemPtr Output_Folder;
  bool changed = false;
  double scancompleted = 0;
  double scanlast = 0;
  BlockList<bool> array_done;
  std::int32_t retrovedfiles = 0;
  std::int32_t BadBlocks = 0;
  std::int32_t RetroveID = 0;

  // ---- controls and members, in the order of creation ----
  std::shared_ptr<fw::Rectangle> Rectangle2;
  std::shared_ptr<fw::Rectangle> Rectangle1;
  std::shared_ptr<gAuthenticatedShell> gAuthenticatedShell1;  // scan
  std::shared_ptr<gAuthenticatedShell> gAuthenticatedShell2;  // preview
  std::shared_ptr<gAuthenticatedShell> gAuthenticatedShell3;  // recovery
  std::shared_ptr<fw::Timer> Timer_CompletedRetrove;
  std::shared_ptr<fw::Thread> Thread_GeneralRetrove;
  std::shared_ptr<fw::CheckBox> CheckBox1;
  std::shared_ptr<fw::PushButton> PushButton1;
  std::shared_ptr<fw::Timer> Timer_CompletedScanning;
  std::shared_ptr<fw::Thread> OpenThread;
  std::shared_ptr<fw::StaticText> StaticText1;
  std::shared_ptr<fw::Thread> SaveThread;
  std::shared_ptr<fw::Thread> CountThread;
  std::shared_ptr<fw::PushButton> PushButton2;
  std::shared_ptr<fw::PushButton> PushButton3;
  std::shared_ptr<fw::CheckBox> CheckBox3;
  // The section bars, a control array: Canvas1[i] has index i.
  std::array<std::shared_ptr<fw::Canvas>, 4> Canvas1;
  std::shared_ptr<fw::PushButton> PushButton4;
  std::shared_ptr<fw::StaticText> StaticText2;
  std::shared_ptr<fw::ListBox> ListBox1;
  std::shared_ptr<fw::Timer> Timer1;
  std::shared_ptr<fw::Timer> Timer_RanOutOfSpace;
  std::shared_ptr<fw::Timer> Timer_FileFound;

  // Files in a range folder of the found-file list.
  static constexpr int kPageSize = 100;

 private:
  std::shared_ptr<fw::MenuItem> MenuItemNamed(const char* name) const;
};
