// Recovery of a selection: the Recover button asks for an output folder on
// another disk, the recovery thread makes a dated folder in it and marks the
// chosen files, and the recovery shell's lines answer the scanner's prompts
// with one chosen file each until none is left.

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/Globals.h"
#include "carvetell/dialogue.h"
#include "carvetell/result_line.h"
#include "devicemap/devicemap.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/MessageDialog.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/VolumeQueries.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/date.h"
#include "framework/errors.h"
#include "framework/filedialogs.h"
#include "framework/listbox.h"
#include "framework/progressbar.h"
#include "framework/services.h"
#include "framework/thread.h"
#include "framework/timer.h"
#include "privileged/ShellModule.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan/DriveRetroveFunctions.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan/DriveRetroveWindow.h"
#include "scan/ScannerDialogue.h"
#include "system/mbs_kit.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using fw::Text;

namespace {

// The numbers of a range caption "first-last".
void RangeOf(const Text& caption, double& first, double& last) {
  first = fw::Val(fw::NthField(caption, "-", 1));
  last = fw::Val(fw::NthField(caption, "-", 2));
}

}  // namespace

// ---------------------------------------------------------------- set-up

void DriveRetroveWindow::PushButton1_Action() {
  fw::CatchAll([&] {
    // One run at a time: a scan, an archive or a recovery under way keeps
    // the button disabled, and a click that still comes changes nothing.
    if (Local_RunUnderway() || Thread_GeneralRetrove->State() != fw::Thread::NotRunning) return;
    auto start = G::FS_GetOutputDefaultFolder();
    fw::SelectFolderDialog dialog;
    dialog.Request.ActionButtonCaption = L::kCaption_Save();
    dialog.Request.CancelButtonCaption = L::kCaption_Cancel();
    dialog.Request.PromptText = L::kText_SelectAFolderOnAnotherDrive();
    if (start) dialog.Request.InitialDirectory = start->Path();
    const auto chosen = dialog.ShowModal();
    if (!IsOpen() || Local_RunUnderway()) return;
    Output_Folder = chosen ? sys::GetFolderItem(chosen->string()) : nullptr;

    if (Output_Folder && Output_Folder->Exists()) {
      const Text volume = sys::DarwinVolumeNameMBS(Output_Folder);
      bool refused =
          !thedevice.empty() && fw::Equals(fw::Left(volume, fw::Len(thedevice)), thedevice);
      // A folder on the scanned device itself, however it is reached, would
      // overwrite the free space being recovered.
      if (!thefolderitem && devmap::IsBsdName(thedevice) &&
          devmap::IsPathOnDevice(Output_Folder->Path(), thedevice))
        refused = true;
      if (refused) {
        G::Global_Dialog(L::kText_CannotSaveToRetrovedDisk());
        Output_Folder = nullptr;
      } else if (const Text path = G::FS_FolderItemToUnescapedUnixPath(Output_Folder);
                 !carvetell::FitsEveryAnswer(path)) {
        // The path ends every recovery line: it must leave room in one
        // terminal line for the rest of it and hold no line end.
        G::Global_Dialog(L::kText_UnableToContinueDueToAnUnexpectedError());
        Output_Folder = nullptr;
      } else if (Local_DeviceGone()) {
        G::Global_Dialog(L::kText_DeviceGone());
        Output_Folder = nullptr;
      }
    }
    if (Output_Folder && Output_Folder->Exists() && Thread_GeneralRetrove->State() == 4) {
      recovering = true;
      Local_UpdateRunButtons();
      Thread_GeneralRetrove->Run();
    }
  });
}

void DriveRetroveWindow::Thread_GeneralRetrove_Run() {
  // Kept alive while the thread runs. Once the window has closed the thread
  // ends at its next step: it touches no control and starts no shell.
  auto self = shared_from_this();
  recovering = true;
  bool handedOver = false;
  fw::CatchAll([&] {
    Local_FlushFound();
    const fw::Date now;
    const Text filter = Local_ExtractFilter();
    recind = 0;
    retrovedfiles = 0;
    outofspace = false;
    recoveryset.clear();
    recoverychosen = 0;
    recoveredwhole = 0;
    recoverypending = false;
    recoverypendingok = false;
    datedfolder.clear();
    if (!Output_Folder || !IsOpen()) return;

    Text name = L::kCaption_Retrove() + " " + now.LongDate();
    name = fw::ReplaceAll(fw::ReplaceAll(name, "/", "_"), ":", "_");
    auto chosen = Output_Folder;
    name = G::FS_GetUniqueFileName(name, chosen);
    if (!IsOpen()) return;
    Output_Folder = chosen->Child(name);
    Output_Folder->CreateAsFolder();
    if (!Output_Folder->Exists()) {
      G::Global_Dialog(L::kText_OutputFolderNotCreated());
      return;
    }
    datedfolder = Output_Folder->Path();

    prefix = "-b " + dablocksizeyo + " -x " + filter + " -e " + myformat + " -a " +
             ShellModule::gCLIPath + "CarvelightKinds// ";
    auto custom = DriveRetroveFunctions::FS_GetPatternTypes();
    if (custom && custom->Exists())
      prefix += "-c " + G::FS_FolderItemToUnescapedUnixPath(custom) + "// ";
    suffix = G::FS_FolderItemToUnescapedUnixPath(Output_Folder) + "//";

    const std::size_t count = array_length.size();
    array_selected.assign(count, false);
    array_done.assign(count, false);
    if (ListBox1->ListCount() == 0) return;
    Progress_Open();

    // Each pass may let the user stop, close the window or change the list.
    auto goOn = [&] { return Local_YieldOpen() && Local_ProgressLive(); };
    for (int row = 0; row < ListBox1->ListCount(); ++row) {
      if (ListBox1->Selected(row)) {
        const Text index = ListBox1->Cell(row, 2);
        const Text type = ListBox1->Cell(row, 0);
        const Text counted = ListBox1->Cell(row, 3);
        if (!index.empty()) {
          const double i = fw::Val(index);
          if (i >= 0 && i < static_cast<double>(array_selected.size()))
            array_selected[static_cast<std::size_t>(i)] = true;
        } else if (!fw::Contains(counted, "-")) {
          for (std::size_t j = 0; j < array_length.size() && j < array_selected.size(); ++j) {
            if (fw::Equals(array_type[j], type)) array_selected[j] = true;
            if (!goOn()) return;
          }
        } else {
          double first = 0, last = 0;
          RangeOf(counted, first, last);
          double position = 0;
          for (std::size_t j = 0; j < array_length.size() && j < array_selected.size(); ++j) {
            if (fw::Equals(array_type[j], type)) {
              ++position;
              if (position >= first && position <= last) array_selected[j] = true;
            }
            if (!goOn()) return;
          }
        }
      }
      if (!goOn()) return;
    }
    recind = -1;

    // The chosen files are fixed here: what is filed or reset meanwhile does
    // not change what is sent.
    double total = 0;
    const std::size_t n =
        std::min({array_selected.size(), array_start.size(), array_length.size(), array_type.size(),
                  array_extension.size(), array_source.size()});
    for (std::size_t j = 0; j < n; ++j) {
      if (array_selected[j]) {
        recoveryset[static_cast<std::int32_t>(j)] = {array_start[j], array_length[j], array_type[j],
                                                     array_extension[j], array_source[j]};
        total += array_length[j];
      }
      if (!goOn()) return;
    }
    recoverychosen = static_cast<std::int32_t>(recoveryset.size());
    myprogress->SetTotalSize(total);
    myprogress->SetProgressMaximum(recoverychosen);
    myprogress->SetProgressValue(0);
    if (!IsOpen() || !Local_ProgressLive()) return;
    handedOver = true;
    gAuthenticatedShell3->commandslist.push_back(G::gSudo + G::gCLIRoot + "Carvelight");
    gAuthenticatedShell3->Initialise();
  });
  if (!handedOver) {
    // Ended before the scanner was started: the recovery is over.
    recovering = false;
    if (IsOpen()) {
      Progress_Close();
      Local_UpdateRunButtons();
    }
  }
}

void DriveRetroveWindow::Local_StopRecovery() {
  fw::CatchAll([&] {
    recovering = false;
    recoverypending = false;
    Progress_Close();
    Local_UpdateRunButtons();
    if (gAuthenticatedShell3->IsRunning()) gAuthenticatedShell3->KillYourself();
  });
}

void DriveRetroveWindow::Local_EndRecoveryFailed() {
  Local_StopRecovery();
  fw::CatchAll([&] { G::Global_Dialog(L::kText_UnableToContinueDueToAnUnexpectedError()); });
}

void DriveRetroveWindow::Local_SettlePendingFile() {
  if (!recoverypending) return;
  recoverypending = false;
  if (recoverypendingok) ++recoveredwhole;
  recoverypendingok = false;
}

// ---------------------------------------------------------------- run

Text DriveRetroveWindow::Process_RecoveryLine(int index) {
  ChosenFile f;
  if (auto it = recoveryset.find(index); it != recoveryset.end()) {
    f = it->second;
  } else {
    const auto i = static_cast<std::size_t>(index);
    f = {array_start.at(i), array_length.at(i), array_type.at(i), array_extension.at(i),
         array_source.at(i)};
  }
  Text options = "-o " + G::Str_Num(f.start) + " ";
  if (fw::Equals(f.extension, "mp3")) options += "-u ";
  options += "-f " + G::Str_Num(filecounter) + " ";
  options += "-l " + G::Str_Num(f.length) + " ";
  options += "-h " + f.type + "// ";
  if (!thefolderitem) options += " -t " + Local_DeviceSizeText() + " ";
  options += " -p ";
  // All texts are UTF-8 byte strings: the conversion between the encodings
  // of prefix and suffix changes nothing.
  return prefix + options + suffix;
}

bool DriveRetroveWindow::Process_GetNextFile() {
  return fw::CatchAll([&]() -> bool {
    const int last = static_cast<int>(array_selected.size()) - 1;
    if (!(recind < last)) return false;
    if (recind >= 0 && static_cast<std::size_t>(recind) < array_done.size())
      array_done[static_cast<std::size_t>(recind)] = true;
    for (int i = recind + 1; i <= last; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (array_selected[k] && !(k < array_done.size() && array_done[k])) {
        recind = i;
        return true;
      }
      fw::YieldToScheduler();
    }
    return false;
  });
}

void DriveRetroveWindow::gAuthenticatedShell3_GotLine(const sys::ElfData& data) {
  recoveryRun.Step([&] {
    const std::string& line = data.String();
    using carvetell::Heard;
    auto& shell = *gAuthenticatedShell3;

    if (!recovering && Local_RunUnderway()) {
      // The recovery is over and another run owns the progress window.
      if (shell.IsRunning()) shell.KillYourself();
      return;
    }
    if (!ScannerDialogue::ProgressLive(myprogress)) {
      Local_StopRecovery();
      return;
    }
    const Heard heard = carvetell::Hear(line);
    if (ScannerDialogue::TakeCommon(shell, heard, line, BadBlocks)) return;
    switch (heard) {
      case Heard::OptionPrompt:
        Local_AnswerRecoveryPrompt();
        break;
      case Heard::SourcePrompt:
        ScannerDialogue::AnswerSource(shell, CarvetellSources3, Local_FolderSource());
        break;
      case Heard::FileFound: {
        const auto f = carvetell::ParseFound(line);
        Process_RetrovedFile(f.ext, f.type, static_cast<double>(f.start),
                             static_cast<double>(f.length), f.field7, f.source, f.path);
        break;
      }
      case Heard::DiskFull:
        outofspace = true;
        Timer_RanOutOfSpace->Mode(1);
        break;
      case Heard::Fatal:
        // The file under way could not be read to its end (the scan's own
        // flag is not touched: it decides the scan's extents).
        recoverypendingok = false;
        break;
      default:
        break;
    }
  });
}

void DriveRetroveWindow::Local_AnswerRecoveryPrompt() {
  auto& shell = *gAuthenticatedShell3;
  // The scanner is done with the file sent before.
  Local_SettlePendingFile();
  if (outofspace) {
    // Every further file would fail as well; the out-of-space step ends the
    // recovery, not the completion step.
    ScannerDialogue::Quit(shell);
  } else if (Process_GetNextFile() && !Local_DeviceGone()) {
    ++filecounter;
    const Text answer = Process_RecoveryLine(recind);
    CarvetellSources3.clear();
    auto chosen = recoveryset.find(recind);
    CarvetellSources3.push_back(chosen != recoveryset.end()
                                    ? chosen->second.source
                                    : array_source.at(static_cast<std::size_t>(recind)));
    recoverypending = true;
    recoverypendingok = false;
    ScannerDialogue::Answer(shell, answer);
  } else {
    // No file left, or the device has gone: the files not sent count as not
    // recovered in the end step.
    Timer_CompletedRetrove->Mode(1);
    // Nothing is left: the scanner may end at once.
    ScannerDialogue::Quit(shell);
  }
}

void DriveRetroveWindow::Process_RetrovedFile(const Text& /*extension*/, const Text& type,
                                              double start, double length, const Text& /*field7*/,
                                              const Text& source, const Text& path) {
  fw::CatchAll([&] {
    // Recovered only when the file is there with every byte asked for: a
    // copy cut short by the end of the source is no recovery.
    if (recoverypending) {
      auto chosen = recoveryset.find(recind);
      const double asked = chosen != recoveryset.end() ? chosen->second.length : length;
      std::error_code ec;
      const auto written = path.empty() ? 0 : std::filesystem::file_size(path, ec);
      recoverypendingok =
          !path.empty() && !ec && length == asked && static_cast<double>(written) == asked;
    }
    Globals::Database_Retroves_Result_Add(RetroveID, type, start, length, source,
                                          L::kCaption_Retrove());
    ++retrovedfiles;
    myprogress->SetTotalSize(0);
    myprogress->SetByteCount(0);
    myprogress->SetFileCount(retrovedfiles);
    myprogress->SetProgressValue(retrovedfiles);
    Text status = fw::ReplaceAll(L::kText_XXXofYYYFiles(), "XXX", G::Str_Num(retrovedfiles, ",#"));
    status = fw::ReplaceAll(status, "YYY", G::Str_Num(myprogress->ProgressBar1->Maximum(), ",#"));
    myprogress->SetStatus(status);
  });
}

void DriveRetroveWindow::Timer_CompletedRetrove_Action() {
  fw::CatchAll([&] {
    Local_SettlePendingFile();
    recovering = false;
    executing = false;
    Progress_Close();
    Local_UpdateRunButtons();
    const Text all = G::Str_Num(recoverychosen, ",#");
    if (recoverychosen > 0 && recoveredwhole == 0) {
      // Nothing to rename and nothing to look at.
      G::Global_Dialog(fw::ReplaceAll(L::kText_RetroveNoneSaved(), "YYY", all));
      return;
    }
    Text question = L::kText_RetroveWantToRename();
    if (recoveredwhole < recoverychosen) {
      question = fw::ReplaceAll(L::kText_RetrovePartlyWantToRename(), "XXX",
                                G::Str_Num(recoveredwhole, ",#"));
      question = fw::ReplaceAll(question, "YYY", all);
    }
    if (G::Global_Dialog(question, L::kCaption_OK(), L::kCaption_Cancel())) {
      if (DriveRetroveFunctions::Retrove_RenameFiles(Output_Folder)) return;
      G::Global_Dialog(L::kText_UnableToContinueDueToAnUnexpectedError());
    }
    if (Output_Folder) fw::OpenWithDefaultApp(Output_Folder->Path());
  });
}

void DriveRetroveWindow::Timer_RanOutOfSpace_Action() {
  fw::CatchAll([&] {
    recovering = false;
    recoverypending = false;
    executing = false;
    Progress_Close();
    Local_UpdateRunButtons();
    // The dated folder made for this run goes again when nothing was written
    // into it: rmdir removes an empty folder and nothing else.
    if (!datedfolder.empty()) ::rmdir(datedfolder.c_str());
    datedfolder.clear();
    G::Global_Dialog(L::kText_InsufficientSpaceOnThisDisk());
  });
}
