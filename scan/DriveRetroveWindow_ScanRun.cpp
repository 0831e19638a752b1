// The scan run: Start, the scan shell's command queue (the block-map tool
// first for a free-space scan), the option lines, the handling of the scan
// shell's lines and the end of a scan.

#include <cmath>

#include "app/Globals.h"
#include "carvetell/dialogue.h"
#include "carvetell/result_line.h"
#include "devices/gDriveFunctions.h"
#include "foundation/FileDescription.h"
#include "foundation/LogModule.h"
#include "foundation/MessageDialog.h"
#include "foundation/SharedGlobals.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/checkbox.h"
#include "framework/errors.h"
#include "framework/pushbutton.h"
#include "framework/thread.h"
#include "framework/timer.h"
#include "privileged/ShellModule.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan/DriveRetroveWindow.h"
#include "scan/ScannerDialogue.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using fw::Text;

void DriveRetroveWindow::PushButton3_Action() {
  fw::CatchAll([&] {
    // A recovery or an archive owns the progress window: no scan meanwhile.
    if (recovering || archivebusy) return;
    if (cancelled) {
      cancelled = false;
      updatecounter = 0;
      if (rangesindex > 0) --rangesindex;
    } else if (!executing) {
      // A click while a scan runs leaves the extent being handed out alone.
      rangesindex = 0;
    }
    Globals::Database_Chronology_Add(L::kCaption_Retrove(), L::kCaption_ButtonPressed(),
                                     L::kCaption_Start());
    if (!executing && !counting) Setup_PreCheck();
  });
}

void DriveRetroveWindow::Setup_PreCheck() {
  fw::CatchAll([&] {
    if (thefolderitem && thefolderitem->Directory()) {
      if (CountThread->State() == 4) CountThread->Run();
    } else {
      Setup_StartFullScan();
    }
  });
}

void DriveRetroveWindow::Setup_StartFullScan() {
  scanRun.Step([&] {
    // The count pass may end after its window closed: no shell for it.
    if (!IsOpen()) return;
    if (Local_DeviceGone()) {
      Local_EndScanDeviceGone();
      return;
    }
    if (!(blocksread < devsize)) Cleanup_Reset();
    cancelled = false;
    executing = true;
    started = true;
    // An end step armed by an earlier scan belongs to that scan.
    scanfinished = false;
    fatalat = -1;
    Timer_CompletedScanning->Mode(0);
    Progress_Open();
    myprogress->SetFileCount(0);
    myprogress->SetStatus(L::kCaption_Searching());
    scancompleted = 0;
    scanlast = 0;
    CarvetellLines1.clear();
    // Commands a stopped scan left queued would run before the new ones and
    // answer the new scan's prompts out of turn.
    gAuthenticatedShell1->commandslist.clear();
    if (CheckBox1->Value()) {
      gAuthenticatedShell1->commandslist.push_back(G::gSudo + G::gCLIRoot + "Voidscout" + " " +
                                                   Local_RawDevicePath());
      gAuthenticatedShell1->commandslist.push_back("echo COMPLETED\\,Setup");
      gAuthenticatedShell1->commandslist.push_back(G::gSudo + G::gCLIRoot + "Carvelight");
      rangesmax = 0;
    } else {
      if (thefolderitem) {
        // A file or folder source starts afresh every time.
        Cleanup_Reset();
        Progress_Open();
        myprogress->SetStatus(L::kCaption_Searching());
      }
      CarvetellLines1.push_back(Setup_WholeDeviceLine());
    }
    gAuthenticatedShell1->commandslist.push_back(G::gSudo + G::gCLIRoot + "Carvelight");
    // The list may have been emptied above: the count follows it.
    Local_ShowFileCount();
    startingscan = true;
    gAuthenticatedShell1->Initialise();
    startingscan = false;
    Local_UpdateRunButtons();
  });
}

void DriveRetroveWindow::Local_StopScan(bool byUser) {
  fw::CatchAll([&] {
    Local_FlushFound();
    // Everything the next Start reads is settled before the kill, which runs
    // the event loop: a click or a timer then finds the scan stopped.
    if (byUser) cancelled = true;
    Local_SettleScanEnd();
    if (gAuthenticatedShell1->IsRunning()) gAuthenticatedShell1->KillYourself();
  });
}

void DriveRetroveWindow::Local_SettleScanEnd() {
  executing = false;
  scanfinished = false;
  Timer_CompletedScanning->Mode(0);
  Progress_Close();
  Local_ShowFileCount();
  Local_UpdateRunButtons();
}

void DriveRetroveWindow::Local_EndScanWith(const Text& message) {
  fw::CatchAll([&] {
    Local_SettleScanEnd();
    if (gAuthenticatedShell1->IsRunning()) gAuthenticatedShell1->KillYourself();
    G::Global_Dialog(message);
  });
}

void DriveRetroveWindow::Local_EndScanDeviceGone() {
  Local_EndScanWith(L::kText_DeviceGone());
}

void DriveRetroveWindow::Local_EndScanFailed() {
  Local_EndScanWith(L::kText_UnableToContinueDueToAnUnexpectedError());
}

void DriveRetroveWindow::Local_EndScanUnreadable() {
  fw::CatchAll([&] {
    Local_FlushFound();
    Local_SettleScanEnd();
    PushButton3->Default(false);
    PushButton1->Default(true);
    if (array_start.empty()) {
      // Nothing found and nothing read: no results to save.
      G::Global_Dialog(L::kText_DeviceCouldNotBeRead());
      return;
    }
    // Where the scanner says reading stopped, else how far it had come.
    const double reached = fatalat >= 0 ? fatalat : blocksread;
    G::Global_Dialog(
        fw::ReplaceAll(L::kText_DeviceReadUpTo(), "XXX", G::Str_FormatByteCount(reached)));
    if (!thefolderitem &&
        G::Global_Dialog(L::kText_RetroveSaveResults(), L::kCaption_OK(), L::kCaption_Cancel()))
      SaveThread->Run();
  });
}

Text DriveRetroveWindow::Setup_WholeDeviceLine() {
  rangesindex = 0;
  rangesmax = -1;
  scanskipped = Setup_GetOffset();
  Text line = "-v";
  line += " -o " + G::Str_Num(scanskipped) + " ";
  if (!thefolderitem) {
    const Text size = Local_DeviceSizeText();
    line += "-l " + G::Str_Num(fw::Val(size) - scanskipped) + " ";
    line += "-t " + size + " ";
  } else {
    line += "-l " + G::Str_Num(static_cast<double>(thefolderitem->Length())) + " ";
  }
  line += "-b " + dablocksizeyo;
  line += " -x " + Get_MyFilter();
  line += " -e " + myformat;
  line += " -a " + ShellModule::gCLIPath + "CarvelightKinds//";
  line += Local_CustomFormatsPiece();
  return line;
}

double DriveRetroveWindow::Setup_GetOffset() {
  Local_FlushFound();
  return fw::CatchAll([&]() -> double {
    if (changed || thefolderitem || array_start.empty()) return 0;
    const std::size_t h = array_start.size() - 1;
    return h < 3 ? array_start[0] : array_start[h - 2];
  });
}

Text DriveRetroveWindow::Process_WriteName() {
  return fw::CatchAll([&]() -> Text {
    if (!thefolderitem) return ScannerDialogue::DeviceSourceLine(thedevice);
    if (thefolderitem->Directory()) return "-i " + thedevice + "//";
    return "-d " + thedevice + "//";
  });
}

Text DriveRetroveWindow::Setup_SegmentLine(double startBytes, double lengthBytes) {
  Text line = "-v -o " + G::Str_Num(startBytes);
  line += " -b " + dablocksizeyo;
  line += " -l " + G::Str_Num(lengthBytes);
  line += " -x " + Get_MyFilter();
  line += " -e " + myformat;
  if (!thefolderitem) line += " -t " + Local_DeviceSizeText() + " ";
  line += " -a " + ShellModule::gCLIPath + "CarvelightKinds//";
  line += Local_CustomFormatsPiece();
  return line;
}

void DriveRetroveWindow::Setup_NewSegment() {
  scanRun.Step([&] {
    if (fataldiskerror) {
      rangesmax = 0;
      devblockratio = 0;
    }
    LogModule::Application_Log("SCANNING FROM THE START OF SEGMENT " + fw::Str(rangesindex));
    Text line;
    auto& shell = *gAuthenticatedShell1;
    if (devblockratio >= 1 && rangesindex < rangesmax && Local_DeviceGone()) {
      ScannerDialogue::Quit(shell);
      Local_EndScanDeviceGone();
      return;
    }
    if (devblockratio >= 1 && rangesindex < rangesmax) {
      const auto extent = ScannerDialogue::ExtentAt(blankdata.String(), rangesindex);
      scanskipped = extent.start;
      scancompleted += scanlast;
      ++rangesindex;
      line = Setup_SegmentLine(extent.start, extent.length);
      scanlast = extent.length;
    } else {
      line = carvetell::kQuit;
    }
    ScannerDialogue::Answer(shell, line);
  });
}

void DriveRetroveWindow::gAuthenticatedShell1_GotLine(const sys::ElfData& data) {
  scanRun.Step([&] {
    const std::string& line = data.String();
    using carvetell::Heard;
    const Heard heard = carvetell::Hear(line);
    auto& shell = *gAuthenticatedShell1;

    // Found files held for filing in order go in when their half second is up.
    if (heard != Heard::FileFound) Local_FlushFoundDue();

    if (scanfinished || archivebusy || counting || (!executing && Local_RunUnderway())) {
      // The scanner has reported its end (the end step follows), or the scan
      // is over and another run owns the progress window: a late line of this
      // shell must not touch it. Whatever still asks is told to end.
      if (heard == Heard::OptionPrompt) ScannerDialogue::Quit(shell);
      return;
    }
    if (!ScannerDialogue::ProgressLive(myprogress)) {
      // Stopped (or closed by the user): the next Start resumes. Gone for
      // another reason: the next Start begins again.
      Local_StopScan(myprogress != nullptr);
      return;
    }
    if (heard == Heard::OptionPrompt) {
      ScannerDialogue::AnswerOptionPrompt(shell, CarvetellLines1, rangesindex < rangesmax,
                                          [&] { Setup_NewSegment(); });
      return;
    }
    if (heard == Heard::SourcePrompt) {
      const Text source = Process_WriteName();
      if (!source.empty()) ScannerDialogue::Answer(shell, source);
      return;
    }
    if (carvetell::IsQueueEnd(line)) {
      // Every command has run and the scanner never reported its end: it
      // could not read the source (or was ended from outside).
      if (executing) Local_EndScanUnreadable();
      return;
    }
    if (ScannerDialogue::TakeCommon(shell, heard, line, BadBlocks)) return;
    if (ScannerDialogue::TakeBlockMap(heard, data, devblockratio, blankdata, rangesmax)) return;
    switch (heard) {
      case Heard::Progress:
        Local_ScanProgress(line);
        break;
      case Heard::FileFound: {
        auto found = carvetell::ParseFound(line);
        Local_FileFound({std::move(found.ext), std::move(found.type),
                         static_cast<double>(found.start), static_cast<double>(found.length),
                         std::move(found.source)});
        break;
      }
      case Heard::Finished:
        scanfinished = true;
        Timer_CompletedScanning->Mode(1);
        break;
      case Heard::Fatal:
        fataldiskerror = true;
        if (const auto at = carvetell::FatalAt(line); at >= 0) fatalat = static_cast<double>(at);
        break;
      case Heard::SetupCompleted:
        // The first extent goes out at the scanner's first option prompt.
        myprogress->SetProgressMaximum(100);
        myprogress->SetProgressValue(0);
        break;
      default:
        break;
    }
  });
}

void DriveRetroveWindow::Local_ScanProgress(const std::string& line) {
  blocksread = carvetell::BytesRead(line) + scanskipped - scancompleted;
  if (blocksread > devsize) blocksread = devsize;
  myprogress->SetBadBlockCount(BadBlocks);
  myprogress->SetByteCount(blocksread);
  myprogress->SetFileCount(static_cast<std::int32_t>(array_start.size() + pendingfound.size()));
  myprogress->SetProgressMaximum(100);
  // A source of unknown size shows no progress.
  const double percent = devsize > 0 ? std::floor(blocksread / devsize * 100) : 0;
  myprogress->SetProgressValue(static_cast<std::int32_t>(percent));
  myprogress->SetStatus(L::kCaption_Processing());
}

void DriveRetroveWindow::Timer_CompletedScanning_Action() {
  scanRun.Step([&] {
    // Armed by a scan that was stopped or replaced since: not this scan's end.
    if (!scanfinished) return;
    scanfinished = false;
    Local_FlushFound();
    if (fataldiskerror) {
      Local_EndScanUnreadable();
      return;
    }
    executing = false;
    Progress_Close();
    Local_ShowFileCount();
    Local_UpdateRunButtons();
    const Text note =
        thefolderitem ? G::Str_NoteFile(thefolderitem) : gDriveFunctions::Str_NoteDevice(thedevice);
    Globals::Application_Completed(L::kCaption_Retrove(), note);
    PushButton3->Default(false);
    PushButton1->Default(true);
    if (!thefolderitem &&
        G::Global_Dialog(L::kText_RetroveSaveResults(), L::kCaption_OK(), L::kCaption_Cancel()))
      SaveThread->Run();
  });
}
