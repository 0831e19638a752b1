/*
 * Runs a scan of one device and has the files found written to a new folder, reading either the
 * whole device or only the extents a map tool reports. Setup_StartFullScan queues the commands,
 * and from then on the shell's output drives the run: each line reaches
 * gAuthenticatedShell1_GotLine, which answers prompts, shows progress or notes errors. Two timers
 * take the end of a run out of that handler. The window title selects the mode, and Cleanup_Reset
 * clears the state an earlier run has left.
 */
#include "directrecovery/DriveRetroveUndeleteWindow.h"

#include <cmath>
#include <filesystem>

#include "app/MenuBar1.h"
#include "carvetell/dialogue.h"
#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "devices/gDriveTypeValueClass.h"
#include "foundation/AppResources.h"
#include "foundation/FileDescription.h"
#include "foundation/MessageDialog.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/ValueEncoding.h"
#include "foundation/VolumeQueries.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gTypeValueArray.h"
#include "foundation/gTypeValueClass.h"
#include "framework/canvas.h"
#include "framework/color.h"
#include "framework/date.h"
#include "framework/errors.h"
#include "framework/filedialogs.h"
#include "framework/graphics.h"
#include "framework/listbox.h"
#include "framework/picture.h"
#include "framework/pushbutton.h"
#include "framework/rectangle.h"
#include "framework/services.h"
#include "framework/sound.h"
#include "framework/statictext.h"
#include "framework/timer.h"
#include "privileged/ShellModule.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan/DriveRetroveFunctions.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan/ScannerDialogue.h"
#include "system/mbs_kit.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using fw::Text;

namespace {

// Looked up by name at each use and not kept, because a rebuild of the drive list can remove the
// record in the meantime.
gTypeValueClassPtr DriveRecord(const Text& device) {
  const auto& drives = gDriveFunctions::gDrives;
  return drives ? drives->GetItem(device) : nullptr;
}

bool AllDigits(const Text& text) {
  // Empty text is refused, so a missing block size adds no argument to the map command.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A volume on the source itself (the whole disk or one of its slices).
bool OnSource(const sys::FolderItemPtr& folder, const Text& device) {
  const Text name = sys::DarwinVolumeNameMBS(folder);
  // The "s" behind the name matters: for "disk1" a volume on "disk1s2" matches, one on "disk10"
  // does not.
  if (!name.empty() &&
      (fw::Equals(name, device) || fw::Equals(fw::Left(name, fw::Len(device) + 1), device + "s")))
    return true;
  // Image files and stacked volumes: the device map knows what lies below.
  return devmap::IsPathOnDevice(folder->Path(), device);
}

}  // namespace

DriveRetroveUndeleteWindow::DriveRetroveUndeleteWindow() = default;

DriveRetroveUndeleteWindow::~DriveRetroveUndeleteWindow() {
  // The handler holds a plain pointer to this window; it is removed so that a shell kept alive
  // elsewhere cannot call into a destroyed object.
  if (gAuthenticatedShell1) gAuthenticatedShell1->GotLine = nullptr;
}

// ---------------------------------------------------------------- layout

void DriveRetroveUndeleteWindow::Layout() {
  Title(L::kCaption_Undelete());
  MenuBar(::MenuBar1());
  SetSize(510, 406);
  // Minimum and maximum equal the size set above; the controls have fixed bounds and do not follow
  // a resize.
  MinWidth(510);
  MinHeight(406);
  MaxWidth(510);
  MaxHeight(406);
  Resizeable(false);
  MaximizeButton(false);
  CloseButton(true);
  MinimizeButton(true);
  Frame(fw::Frame::TexturedDocument);
  Placement(fw::Placement::ParentWindowCentred);
  BackColor(fw::HexColor(0xE6E6E6));
  HasBackColor(true);
}

void DriveRetroveUndeleteWindow::CreateControls() {
  Rectangle1 = Add<fw::Rectangle>("Rectangle1");
  Rectangle1->SetBounds(0, 318, 510, 60);
  Rectangle1->FillColor(fw::kWhite);
  Rectangle1->BorderWidth(0);

  gAuthenticatedShell1 = std::make_shared<gAuthenticatedShell>();
  gAuthenticatedShell1->passaccepted = false;
  gAuthenticatedShell1->processing = false;
  gAuthenticatedShell1->KillWhenDone = false;
  gAuthenticatedShell1->SetMode(0);
  gAuthenticatedShell1->GotLine = [this](gAuthenticatedShell&, const sys::ElfData& line) {
    gAuthenticatedShell1_GotLine(line);
  };

  Canvas1 = Add<fw::Canvas>("Canvas1");
  Canvas1->SetBounds(5, 35, 500, 100);
  Canvas1->EraseBackground(true);
  Canvas1->AcceptFocus(false);
  Canvas1->onPaint = [this](fw::Canvas&, fw::Graphics& g) { Canvas1_Paint(g); };

  // Both timers start in mode 0. GotLine sets one to mode 1 at the end of a run, so the closing
  // dialogs come from the timer's action and not from inside the line handler.
  auto timer = [&](const char* name) {
    auto t = Add<fw::Timer>(name);
    t->Period(500);
    t->Mode(0);
    return t;
  };
  Timer_RanOutOfSpace = timer("Timer_RanOutOfSpace");
  Timer_RanOutOfSpace->onAction = [this](fw::Timer&) { Timer_RanOutOfSpace_Action(); };
  Timer_CompletedScanning = timer("Timer_CompletedScanning");
  Timer_CompletedScanning->onAction = [this](fw::Timer&) { Timer_CompletedScanning_Action(); };

  StaticText1 = Add<fw::StaticText>("StaticText1");
  StaticText1->SetBounds(5, 250, 500, 78);
  StaticText1->Multiline(true);
  StaticText1->TextAlign(fw::StaticText::AlignCenter);
  StaticText1->TextColor(fw::kBlack);
  StaticText1->TextFont("SmallSystem");
  StaticText1->TextSize(0);
  StaticText1->Text(L::kText_DescriptionRetroveFilter());

  ListBox1 = Add<fw::ListBox>("ListBox1");
  ListBox1->SetBounds(5, 143, 500, 100);
  ListBox1->HelpTag(L::kText_DescriptionRetroveFilter());
  // One row of five cells, each 100 by 100, fills the 500 by 100 list exactly, so each column acts
  // as one filter button.
  ListBox1->ColumnCount(5);
  ListBox1->ColumnWidths("100,100,100,100,100");
  ListBox1->DefaultRowHeight(100);
  ListBox1->HasHeading(false);
  ListBox1->ScrollBarVertical(false);
  ListBox1->ScrollBarHorizontal(false);
  ListBox1->ColumnsResizable(false);
  ListBox1->SelectionType(fw::ListBox::SelectionSingle);
  ListBox1->TextFont("SmallSystem");
  ListBox1->TextSize(0);
  ListBox1->onCellBackgroundPaint = [this](fw::ListBox&, fw::Graphics& g, int row, int column) {
    return ListBox1_CellBackgroundPaint(g, row, column);
  };
  ListBox1->onCellTextPaint = [this](fw::ListBox&, fw::Graphics& g, int row, int column, int x,
                                     int y) {
    return ListBox1_CellTextPaint(g, row, column, x, y);
  };
  ListBox1->onCellClick = [this](fw::ListBox&, int row, int column, int x, int y) {
    return ListBox1_CellClick(row, column, x, y);
  };

  PushButton1 = Add<fw::PushButton>("PushButton1");
  PushButton1->SetBounds(100, 333, 310, 30);
  PushButton1->HelpTag(L::kText_ButtonRetroveScan());
  PushButton1->Caption(L::kCaption_Undelete());
  PushButton1->Default(true);
  PushButton1->Cancel(false);
  PushButton1->TextFont("SmallSystem");
  PushButton1->TextSize(0);
  PushButton1->onAction = [this](fw::PushButton&) { PushButton1_Action(); };

  auto bar = [&](int index, int top) {
    auto c = Add<fw::Canvas>("back", index);
    c->SetBounds(0, top, 510, 28);
    c->onPaint = [this](fw::Canvas& s, fw::Graphics& g) { back_Paint(s.Index(), g); };
    c->onMouseDown = [this](fw::Canvas& s, int x, int y) {
      return back_MouseDown(s.Index(), x, y);
    };
    return c;
  };
  back3 = bar(3, 378);
  back0 = bar(0, 0);
  CarvetellLines1.clear();
}

void DriveRetroveUndeleteWindow::AddMenuHandlers() {
  AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
}

void DriveRetroveUndeleteWindow::Constructor(const std::string& device,
                                             const std::string& caption) {
  fw::CatchAll(
      [&] {
        // The paint and click handlers need one row to work on; its cells stay empty because their
        // contents are pictures.
        ListBox1->AddRow(std::vector<std::string>{"", "", "", "", ""});
        // Has to come before the description is chosen: Local_IsUndelete compares the title, so
        // the caption given here fixes the mode of the window.
        Title(caption);
        PushButton1->Caption(Title());
        StaticText1->Text(Local_IsUndelete() ? L::kText_DescriptionUndelete()
                                             : L::kText_DescriptionRetrove());
        thedevice = device;
        auto record = DriveRecord(thedevice);
        // Only a device name of the map reaches the tools.
        if (!record || !devmap::IsBsdName(thedevice)) return;
        dablocksizeyo = record->GetProperty("Preferred Block Size");
        // HFS content, or a UUID, overrides the registry's block size for the scanner's -b option.
        // The map command reads the registry value again and is not affected.
        if (gDriveFunctions::gDrive_CheckForHFS(thedevice)) dablocksizeyo = "4096";
        devsize = fw::Val(record->GetProperty("Size"));
        if (G::FS_FindVolume(thedevice)) {
          myformat = "disk";
        } else {
          // The drive list build has already reduced this value to a bare file name, so it can be
          // compared directly. A mounted device does not get this far and stays "disk".
          const Text icon = record->GetProperty("IOMediaIcon");
          myformat = "disk ";
          for (const char* cd : {"CD-R.icns", "CD-RW.icns", "CD.icns"})
            if (fw::Equals(icon, cd)) myformat = "CD ";
        }
        // One digit per column of the list, all switched on to begin with.
        myfilter = "11111";
        CompleteConstruction();
      },
      G::Global_DoNothing);
}

bool DriveRetroveUndeleteWindow::Local_IsUndelete() const {
  return fw::Equals(Title(), L::kCaption_Undelete());
}

// ---------------------------------------------------------------- start

void DriveRetroveUndeleteWindow::PushButton1_Action() {
  Setup_StartFullScan();
}

void DriveRetroveUndeleteWindow::Setup_StartFullScan() {
  fw::CatchAll(
      [&] {
        // One run at a time: a second start would feed two runs' extents
        // into one queue.
        if (executing && gAuthenticatedShell1->IsRunning()) return;
        // The list may have been rebuilt since the window opened. The record is looked up again
        // after the folder dialog, which can stay open for any length of time.
        if (!DriveRecord(thedevice)) {
          Local_Notice(L::kText_DirectDeviceGone());
          return;
        }
        const fw::Date now;
        fw::SelectFolderDialog dialog;
        dialog.Request.ActionButtonCaption = L::kCaption_Save();
        dialog.Request.CancelButtonCaption = L::kCaption_Cancel();
        dialog.Request.PromptText = L::kText_SelectAFolderOnAnotherDrive();
        if (auto initial = G::FS_GetOutputDefaultFolder())
          dialog.Request.InitialDirectory = initial->Path();
        const auto chosen = dialog.ShowModal();
        // Cancelling leaves without a message, and nothing has been changed yet.
        if (!chosen) return;
        auto folder = sys::FolderItem::FromPath(chosen->string());
        if (!folder->Exists() || !folder->Directory()) return;
        // Files saved on the device being scanned could overwrite the very data the scan is meant
        // to find.
        if (OnSource(folder, thedevice)) {
          Local_Notice(L::kText_CannotSaveToRetrovedDisk());
          return;
        }
        Text name = Title() + " " + now.LongDate();
        // Both characters separate folders in Mac paths, and a localised date may contain them.
        // They are replaced before the unique name is made, so that the test for an existing name
        // sees the final one.
        name = fw::ReplaceAll(fw::ReplaceAll(name, "/", "_"), ":", "_");
        name = G::FS_GetUniqueFileName(name, folder);
        auto output = folder->Child(name);
        // The path travels in the scanner's option lines, one terminal line each.
        if (!carvetell::FitsEveryAnswer(output->Path())) {
          Local_Notice(L::kText_UnableToContinueDueToAnUnexpectedError());
          return;
        }
        output->CreateAsFolder();
        // Success is judged by the folder being there. Output_Folder changes only after that, so a
        // failed attempt keeps the earlier value.
        if (!output->Exists() || !output->Directory()) return;
        Output_Folder = output;

        // Every run starts afresh: a fatal error or a finished table of an
        // earlier run must not leave this one with nothing to scan.
        Cleanup_Reset();
        filecounter = 0;
        // Set before the shell starts, because GotLine ignores a Finished line while this is
        // false.
        executing = true;
        // The window must be open before the first line arrives: GotLine takes a missing progress
        // window as a cancelled run and kills the shell.
        Progress_Open();
        myprogress->SetFileCount(0);
        myprogress->SetStatus(L::kCaption_Searching());
        CarvetellLines1.clear();

        auto record = DriveRecord(thedevice);
        if (!record) {
          Local_FailedEnd(L::kText_DirectDeviceGone());
          return;
        }
        const Text scanner = G::gSudo + G::gCLIRoot + "Carvelight";
        // Commands a stopped run left queued would answer this run's prompts.
        gAuthenticatedShell1->commandslist.clear();
        // The map command goes first, because its output supplies the extents that
        // Setup_NewSegment later hands to the scanner.
        if (Local_IsUndelete()) {
          rangesindex = 0;
          rangesmax = 0;
          Text map =
              G::gSudo + G::gCLIRoot + "Voidscout " + devmap::DeviceFolder() + "r" + thedevice;
          const Text block = record->GetProperty("Preferred Block Size");
          if (AllDigits(block)) map += " " + block;
          gAuthenticatedShell1->commandslist.push_back(map);
          gAuthenticatedShell1->commandslist.push_back(scanner);
          gAuthenticatedShell1->commandslist.push_back(scanner);
        } else {
          rangesindex = 0;
          // With -1 the test rangesindex < rangesmax is false from the start: this mode has one
          // queued option line and no extents.
          rangesmax = -1;
          scanskipped = 0;
          CarvetellLines1.push_back(Local_RetroveLine());
          gAuthenticatedShell1->commandslist.push_back(scanner);
        }
        // Comes last, once the command queue and the option line are complete.
        gAuthenticatedShell1->Initialise();
      },
      G::Global_DoNothing);
}

Text DriveRetroveUndeleteWindow::Local_RetroveLine() const {
  auto record = DriveRecord(thedevice);
  // Thrown and not returned as an empty text, which would go to the scanner as an answer to its
  // prompt.
  if (!record) throw fw::NilObjectException("the device has left the drive list");
  const Text size = record->GetProperty("Size");
  Text line = "-1 -o " + G::Str_Num(0);
  // Start 0 with the device size as both length and total covers the whole device.
  line += " -l " + size;
  line += " -t " + size;
  line += " -b " + dablocksizeyo;
  line += " -x " + myfilter;
  line += " -e " + myformat;
  line += " -a " + ShellModule::gCLIPath + "CarvelightKinds// -p ";
  // The path is not escaped, because the line answers the scanner's own prompt and is not parsed
  // by bash.
  line += G::FS_FolderItemToUnescapedUnixPath(Output_Folder) + "//";
  return line;
}

// Differs from Local_RetroveLine in that -o and -l describe a single extent, while -t still gives
// the size of the whole device.
Text DriveRetroveUndeleteWindow::Local_ExtentLine(double start, double length) const {
  auto record = DriveRecord(thedevice);
  if (!record) throw fw::NilObjectException("the device has left the drive list");
  Text line = "-1 -o " + G::Str_Num(start);
  line += " -b " + dablocksizeyo;
  line += " -l " + G::Str_Num(length);
  line += " -x " + myfilter;
  line += " -e " + myformat;
  line += " -t " + record->GetProperty("Size") + " ";
  line += " -a " + ShellModule::gCLIPath + "CarvelightKinds// -p ";
  line += G::FS_FolderItemToUnescapedUnixPath(Output_Folder) + "//";
  return line;
}

void DriveRetroveUndeleteWindow::Setup_NewSegment() {
  directRun.Step([&] {
    auto& shell = *gAuthenticatedShell1;
    // Zeroing both values makes the loop below end at once, so after a fatal error the next prompt
    // is answered by quitting.
    if (fataldiskerror) {
      rangesmax = 0;
      devblockratio = 0;
    }
    // Read in place: a copy per prompt made feeding quadratic.
    const std::string& table = blankdata.String();
    // Each call sends at most one extent and returns; rangesindex keeps the place for the next
    // prompt. A ratio below 1 means there is no usable map, and nothing is sent.
    while (devblockratio >= 1 && rangesindex < rangesmax) {
      const auto extent = ScannerDialogue::ExtentAt(table, rangesindex);
      // Adds up the gaps between extents. With one at 1000 of length 200 and the next at 1500 of
      // length 100, scanskipped becomes 1000, then 1000 + (1500 - 1200) = 1300. Local_ShowProgress
      // adds it to the bytes read.
      if (rangesindex == 0)
        scanskipped = extent.start;
      else
        scanskipped += extent.start - lastend;
      lastend = extent.start + extent.length;
      ++rangesindex;
      // An extent with a negative start is used up but not sent, and the loop moves on to the next
      // one.
      if (extent.start < 0) continue;
      ScannerDialogue::Answer(shell, Local_ExtentLine(extent.start, extent.length));
      return;
    }
    ScannerDialogue::Quit(shell);
  });
}

Text DriveRetroveUndeleteWindow::Process_WriteName() {
  return fw::CatchAll([&]() -> Text { return ScannerDialogue::DeviceSourceLine(thedevice); },
                      G::Global_DoNothing);
}

void DriveRetroveUndeleteWindow::Cleanup_Reset() {
  fw::CatchAll(
      [&] {
        // Closes a window left by an earlier run, so that Progress_Open makes a new one without
        // the old counts.
        Progress_Close();
        blocksread = 0;
        fataldiskerror = false;
        devblockratio = 0;
        rangesindex = 0;
        rangesmax = 0;
        blankdata = sys::ElfData();
        scanskipped = 0;
        lastend = 0;
        mapcompleted = false;
        scannererror.clear();
      },
      G::Global_DoNothing);
}

void DriveRetroveUndeleteWindow::Progress_Open() {
  fw::CatchAll(
      [&] {
        // An open window is reused. An unknown size, 0, is not passed on to it.
        if (!myprogress) myprogress = fw::New<DriveRetroveProgressWindow>();
        myprogress->ShowWithin(shared_from_this(), 2);
        if (devsize > 0) myprogress->SetTotalSize(devsize);
        myprogress->SetByteCount(0);
      },
      G::Global_DoNothing);
}

void DriveRetroveUndeleteWindow::Progress_Close() {
  fw::CatchAll(
      [&] {
        if (!myprogress) return;
        auto w = myprogress;
        // Cleared before the window is closed, so that whatever Close sets off finds no window and
        // a nested call returns at once.
        myprogress = nullptr;
        w->Close();
      },
      G::Global_DoNothing);
}

// ---------------------------------------------------------------- scanner output

void DriveRetroveUndeleteWindow::gAuthenticatedShell1_GotLine(const sys::ElfData& data) {
  directRun.Step([&] {
    const std::string& line = data.String();
    using carvetell::Heard;
    auto& shell = *gAuthenticatedShell1;

    // A progress window closed by other means counts as gone.
    if (!ScannerDialogue::ProgressLive(myprogress)) {
      shell.KillYourself();
      Progress_Close();
      return;
    }
    const Heard heard = carvetell::Hear(line);
    // These two get the line before the switch and return true when they have dealt with it.
    // TakeBlockMap is handed the ratio, the extent table and the extent count to fill in, the
    // values Setup_NewSegment works from.
    if (ScannerDialogue::TakeCommon(shell, heard, line, BadBlocks)) return;
    if (ScannerDialogue::TakeBlockMap(heard, data, devblockratio, blankdata, rangesmax)) return;
    switch (heard) {
      case Heard::OptionPrompt:
        // A whole-device run is served from its queued line. An undelete run has an empty queue
        // and gets its lines from Setup_NewSegment while extents remain.
        ScannerDialogue::AnswerOptionPrompt(shell, CarvetellLines1, rangesindex < rangesmax,
                                            [&] { Setup_NewSegment(); });
        break;
      case Heard::SourcePrompt:
        ScannerDialogue::Answer(shell, Process_WriteName());
        break;
      case Heard::Progress:
        Local_ShowProgress(line);
        break;
      case Heard::DiskFull:
        // Cleared at once, so that a Finished line arriving later does not also start the
        // completion timer.
        executing = false;
        Timer_RanOutOfSpace->Mode(1);
        break;
      case Heard::Finished:
        if (executing) Timer_CompletedScanning->Mode(1);
        break;
      case Heard::Error:
        // The scanner refused a line or could not write: remembered for the
        // end of the run.
        if (scannererror.empty()) {
          scannererror = carvetell::ErrorReason(line);
          // Only the first reason is kept. The question mark stands for an error without one,
          // since Local_FailureMessage reads an empty text as no error.
          if (scannererror.empty()) scannererror = "?";
        }
        break;
      case Heard::Fatal:
        // Only noted here; Setup_NewSegment acts on it at the next option prompt, and
        // Local_FailureMessage at the end of the run.
        fataldiskerror = true;
        break;
      case Heard::MapCompleted:
        // The first extent goes out at the scanner's first option prompt:
        // written now it would reach bash, not the scanner.
        mapcompleted = true;
        myprogress->SetProgressMaximum(100);
        myprogress->SetProgressValue(0);
        break;
      default:
        break;
    }
  });
}

void DriveRetroveUndeleteWindow::Local_ShowProgress(const std::string& line) {
  blocksread = carvetell::BytesRead(line);
  filecounter = carvetell::FilesWritten(line);
  // Limits the bytes read to the device size, before the skipped part is added.
  if (blocksread > devsize) blocksread = devsize;
  myprogress->SetBadBlockCount(BadBlocks);
  myprogress->SetStatus(L::kCaption_Processing());
  // Skipped parts count as done, so the figure follows the position on the device. With a size of
  // 2000, 300 read and 705 skipped give 1005 bytes and 50.25 percent, shown as 50.
  myprogress->SetByteCount(blocksread + scanskipped);
  myprogress->SetFileCount(filecounter);
  myprogress->SetProgressMaximum(100);
  // A device of unknown size shows no progress.
  const double percent = devsize > 0 ? std::floor((blocksread + scanskipped) / devsize * 100) : 0;
  myprogress->SetProgressValue(static_cast<std::int32_t>(percent));
}

void DriveRetroveUndeleteWindow::Timer_RanOutOfSpace_Action() {
  fw::CatchAll(
      [&] {
        executing = false;
        // Unlike Local_FailedEnd, this path leaves the output folder alone and goes straight to
        // the notice.
        Progress_Close();
        if (auto s = AppResources::EndGong()) s->Play();
        Local_Notice(L::kText_InsufficientSpaceOnThisDisk());
      },
      G::Global_DoNothing);
}

void DriveRetroveUndeleteWindow::Timer_CompletedScanning_Action() {
  const Text failure = fw::CatchAll([&] { return Local_FailureMessage(); }, G::Global_DoNothing);
  // An empty message stands for success and leads to the rename question; anything else ends the
  // run as failed.
  if (!failure.empty()) {
    Local_FailedEnd(failure);
    return;
  }
  Cleanup_StopScanning();
}

Text DriveRetroveUndeleteWindow::Local_FailureMessage() const {
  // The message texts carry "88" where the file count belongs and "XXX" where the scanner's reason
  // belongs.
  const Text files = std::to_string(filecounter);
  // A fatal error also ends the feeding (no block size, no extents left).
  if (fataldiskerror) return fw::ReplaceAll(L::kText_DirectDeviceUnreadable(), "88", files);
  // Needs both the end of the map and a usable ratio. Tested ahead of the scanner's own error,
  // which would say less when there was no map to work from.
  if (Local_IsUndelete() && (!mapcompleted || devblockratio < 1))
    return L::kText_DirectVolumeNotMapped();
  if (!scannererror.empty())
    return fw::ReplaceAll(fw::ReplaceAll(L::kText_DirectScannerRefused(), "XXX", scannererror),
                          "88", files);
  // The map was complete but held no extents, so there was nothing to scan. That gets a message of
  // its own, after the real errors have been ruled out.
  if (Local_IsUndelete() && rangesmax <= 0) return L::kText_DirectNoFreeSpace();
  return {};
}

void DriveRetroveUndeleteWindow::Local_EndRunFailed() {
  fw::CatchAll(
      [&] {
        // Cleared before the kill, so that a Finished line still on its way cannot start the
        // completion timer.
        executing = false;
        if (gAuthenticatedShell1->IsRunning()) gAuthenticatedShell1->KillYourself();
        Local_FailedEnd(L::kText_UnableToContinueDueToAnUnexpectedError());
      },
      G::Global_DoNothing);
}

void DriveRetroveUndeleteWindow::Local_FailedEnd(const Text& message) {
  fw::CatchAll(
      [&] {
        executing = false;
        Progress_Close();
        // Files already written stay; a folder left empty goes.
        if (Output_Folder && Output_Folder->Directory()) {
          std::error_code ec;
          // This form of is_empty reports trouble through ec and does not throw; if the folder
          // cannot be read, it is kept.
          if (std::filesystem::is_empty(Output_Folder->Path(), ec) && !ec) Output_Folder->Delete();
        }
        if (auto s = AppResources::EndGong()) s->Play();
        Local_Notice(message);
      },
      G::Global_DoNothing);
}

void DriveRetroveUndeleteWindow::Cleanup_StopScanning() {
  fw::CatchAll(
      [&] {
        executing = false;
        Progress_Close();
        // A successful rename closes the window straight away. Declining it, or a failure after
        // the notice, opens the output folder first and then closes.
        if (Local_Dialog(L::kText_RetroveWantToRename(), L::kCaption_OK(), L::kCaption_Cancel())) {
          if (DriveRetroveFunctions::Retrove_RenameFiles(Output_Folder)) {
            Close();
            return;
          }
          Local_Notice(L::kText_UnableToContinueDueToAnUnexpectedError());
        }
        if (Output_Folder) fw::OpenWithDefaultApp(Output_Folder->Path());
        Close();
      },
      G::Global_DoNothing);
}

// ---------------------------------------------------------------- window events

bool DriveRetroveUndeleteWindow::Event_CancelClose(bool) {
  // Returning false does not hold the close back, even during a run; Event_Close then stops the
  // shell.
  fw::CatchAll([&] { Progress_Close(); }, G::Global_DoNothing);
  return false;
}

void DriveRetroveUndeleteWindow::Event_Close() {
  fw::CatchAll(
      [&] {
        // The interrupt stops the tool; the kill ends bash and the sudo
        // ticket with it (a lone "; sudo -k ; exit" line is no command).
        if (gAuthenticatedShell1 && gAuthenticatedShell1->IsRunning())
          gAuthenticatedShell1->KillYourself();
      },
      G::Global_DoNothing);
}

bool DriveRetroveUndeleteWindow::Event_KeyDown(const std::string& key) {
  fw::CatchAll(
      [&] {
        if (key == "\x1b") {
          // Escape during a run goes through the same ending as a finished scan, with the question
          // about renaming the files found so far.
          if (executing) Cleanup_StopScanning();
          // Cleanup_StopScanning can already have closed the window, hence the test.
          if (IsOpen()) Close();
        } else if (key == "?") {
          G::FS_ShowHelp(G::myurl);
        }
      },
      G::Global_DoNothing);
  return false;
}

bool DriveRetroveUndeleteWindow::_FileClose_Action() {
  fw::CatchAll([&] { Close(); }, G::Global_DoNothing);
  return false;
}

bool DriveRetroveUndeleteWindow::Local_Dialog(const Text& message, const Text& right,
                                              const Text& left) {
  // A hook that is set answers in place of the dialog, and its result is used as the user's
  // choice.
  if (DialogHook) return DialogHook(message, right, left);
  return G::Global_Dialog(message, right, left);
}

void DriveRetroveUndeleteWindow::Local_Notice(const Text& message) {
  if (DialogHook) {
    // The hook takes two captions while a notice has a single button, so OK is passed for both;
    // the answer is ignored.
    DialogHook(message, L::kCaption_OK(), L::kCaption_OK());
    return;
  }
  G::Global_Dialog(message);
}

// ---------------------------------------------------------------- strip, panel, bars

bool DriveRetroveUndeleteWindow::ListBox1_CellBackgroundPaint(fw::Graphics& g, int, int column) {
  fw::CatchAll(
      [&] {
        // Mid counts from 1 and columns from 0, so column 0 reads the first digit of the filter.
        const bool on = fw::Mid(myfilter, column + 1, 1) == "1";
        auto tile = on ? AppResources::tiledown() : AppResources::tile();
        if (tile) g.DrawPicture(*tile, 0, 0);
      },
      G::Global_DoNothing);
  return true;
}

bool DriveRetroveUndeleteWindow::ListBox1_CellTextPaint(fw::Graphics& g, int, int column, int,
                                                        int) {
  fw::CatchAll(
      [&] {
        using Getter = std::shared_ptr<fw::Picture> (*)();
        static const Getter pictures[5][2] = {
            {AppResources::iconretrovefile, AppResources::iconretrovefilemask},
            {AppResources::iconretrovepod, AppResources::iconretrovepodmask},
            {AppResources::iconretrovecamera, AppResources::iconretrovecameramask},
            {AppResources::iconretroveoffice, AppResources::iconretroveofficemask},
            {AppResources::iconretrovemovie, AppResources::iconretrovemoviemask}};
        // Guards the picture table below, which has exactly five rows.
        if (column < 0 || column > 4) return;
        G::Graphics_DrawReflectedIcon(g, pictures[column][0](), pictures[column][1](), 15, 5, 128,
                                      128);
        const bool on = fw::Mid(myfilter, column + 1, 1) == "1";
        auto badge = on ? AppResources::buttontick() : AppResources::buttoncross();
        auto mask = on ? AppResources::buttontickmask() : AppResources::buttoncrossmask();
        if (!badge || !mask) return;
        // Badge and mask are joined in a picture of their own, so that reducing it from 48 to 24
        // keeps the transparent parts.
        fw::Picture composed(badge->Width(), badge->Height(), 32);
        composed.Mask().GetGraphics().DrawPicture(*mask, 0, 0);
        composed.GetGraphics().DrawPicture(*badge, 0, 0);
        g.DrawPicture(composed, 60, 16, 24, 24, 0, 0, 48, 48);
      },
      G::Global_DoNothing);
  return false;
}

bool DriveRetroveUndeleteWindow::ListBox1_CellClick(int, int column, int, int) {
  fw::CatchAll(
      [&] {
        if (column == 0) {
          // The first cell switches all kinds on, the others select one kind alone; clicks do not
          // combine.
          myfilter = "11111";
        } else if (column >= 1 && column <= 4) {
          // Puts a single "1" at the clicked column: column 2 gives "00", then "001", then "00100"
          // once filled up to five digits.
          myfilter = G::Str_Pad(G::Str_Pad("", column, '0') + "1", 5, '0');
        } else {
          return;
        }
        if (auto s = AppResources::click()) s->Play();
        // Redraws the window, because the tiles and badges take their state from myfilter while
        // painting.
        Refresh(true);
      },
      G::Global_DoNothing);
  return false;
}

void DriveRetroveUndeleteWindow::Canvas1_Paint(fw::Graphics& g) {
  fw::CatchAll(
      [&] {
        // A mounted volume is drawn from its own data; the drive record is used only when there is
        // none.
        if (auto volume = G::FS_FindVolume(thedevice)) {
          G::FS_DrawData(volume, g, 0);
          return;
        }
        if (auto record = DriveRecord(thedevice)) {
          // The table hands out base-class pointers, and only the drive record can draw itself, so
          // any other kind leaves the panel empty.
          if (auto drive = std::dynamic_pointer_cast<gDriveTypeValueClass>(record))
            drive->DrawData(g);
        }
      },
      G::Global_DoNothing);
}

void DriveRetroveUndeleteWindow::back_Paint(int index, fw::Graphics& g) {
  fw::CatchAll(
      [&] {
        if (auto edge = AppResources::bottomedge())
          g.DrawPicture(*edge, 0, 0, g.Width(), g.Height(), 0, 0, edge->Width(), edge->Height());
        const Text caption = index == 0 ? L::kCaption_Source() : L::kText_BrambletideCopyright();
        g.TextFont("SmallSystem");
        g.TextSize(0);
        g.ForeColor(fw::kBlack);
        // Centres the caption by its measured width: in a bar of 510, a text 100 wide starts at
        // 255 - 50 = 205.
        const int x = static_cast<int>(g.Width() / 2.0 - g.StringWidth(caption) / 2.0);
        g.DrawString(caption, x, 18);
      },
      G::Global_DoNothing);
}

bool DriveRetroveUndeleteWindow::back_MouseDown(int index, int, int) {
  fw::CatchAll(
      [&] {
        // Only the bottom bar acts as a link; a click on the top bar does nothing.
        if (index == 3) fw::ShowURL(L::kCaption_BrambletideURL());
      },
      G::Global_DoNothing);
  return false;
}
