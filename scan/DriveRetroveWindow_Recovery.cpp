// Recovery of a selection: the Recover button asks for an output folder on
// another disk, the recovery thread makes a dated folder in it and marks the
// chosen files, and the recovery shell's lines answer the scanner's prompts
// with one chosen file each until none is left.

#include "app/Globals.h"
#include "carvetell/result_line.h"
#include "devicemap/devicemap.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/LogModule.h"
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
    auto start = G::FS_GetOutputDefaultFolder();
    fw::SelectFolderDialog dialog;
    dialog.Request.ActionButtonCaption = L::kCaption_Save();
    dialog.Request.CancelButtonCaption = L::kCaption_Cancel();
    dialog.Request.PromptText = L::kText_SelectAFolderOnAnotherDrive();
    if (start) dialog.Request.InitialDirectory = start->Path();
    const auto chosen = dialog.ShowModal();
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
                 !Local_FitsOneLine(path) || path.size() > kLongestAnswer / 2) {
        // The path ends every recovery line: it must leave room in one
        // terminal line for the rest of it and hold no line end.
        G::Global_Dialog(L::kText_UnableToContinueDueToAnUnexpectedError());
        Output_Folder = nullptr;
      }
    }
    if (Output_Folder && Output_Folder->Exists() && Thread_GeneralRetrove->State() == 4)
      Thread_GeneralRetrove->Run();
  });
}

void DriveRetroveWindow::Thread_GeneralRetrove_Run() {
  fw::CatchAll([&] {
    const fw::Date now;
    const Text filter = Local_ExtractFilter();
    recind = 0;
    retrovedfiles = 0;
    outofspace = false;
    if (!Output_Folder) return;

    Text name = L::kCaption_Retrove() + " " + now.LongDate();
    name = fw::ReplaceAll(fw::ReplaceAll(name, "/", "_"), ":", "_");
    auto chosen = Output_Folder;
    name = G::FS_GetUniqueFileName(name, chosen);
    Output_Folder = chosen->Child(name);
    Output_Folder->CreateAsFolder();
    if (!Output_Folder->Exists()) return;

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
            fw::YieldToScheduler();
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
            fw::YieldToScheduler();
          }
        }
      }
      fw::YieldToScheduler();
    }
    recind = -1;

    std::int32_t chosenCount = 0;
    double total = 0;
    for (std::size_t j = 0; j < array_selected.size(); ++j) {
      if (array_selected[j]) {
        ++chosenCount;
        total += array_length[j];
      }
      fw::YieldToScheduler();
    }
    if (myprogress) {
      myprogress->SetTotalSize(total);
      myprogress->SetProgressMaximum(chosenCount);
      myprogress->SetProgressValue(0);
    }
    gAuthenticatedShell3->commandslist.push_back(G::gSudo + G::gCLIRoot + "Carvelight");
    gAuthenticatedShell3->Initialise();
  });
}

// ---------------------------------------------------------------- run

Text DriveRetroveWindow::Process_RecoveryLine(int index) {
  const auto i = static_cast<std::size_t>(index);
  Text options = "-o " + G::Str_Num(array_start.at(i)) + " ";
  if (fw::Equals(array_extension.at(i), "mp3")) options += "-u ";
  options += "-f " + G::Str_Num(filecounter) + " ";
  options += "-l " + G::Str_Num(array_length.at(i)) + " ";
  options += "-h " + array_type.at(i) + "// ";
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
  fw::CatchAll([&] {
    const std::string& line = data.String();
    using carvetell::CheckLine;
    using carvetell::FieldIs;

    if (!myprogress || myprogress->cancelled) {
      gAuthenticatedShell3->KillYourself();
      Progress_Close();
      return;
    }
    if (CheckLine(line, carvetell::kOptionPrompt)) {
      if (outofspace) {
        // Every further file would fail as well; the out-of-space step ends
        // the recovery, not the completion step.
        Local_Answer(*gAuthenticatedShell3, "q");
      } else if (Process_GetNextFile()) {
        ++filecounter;
        const Text answer = Process_RecoveryLine(recind);
        CarvetellSources3.clear();
        CarvetellSources3.push_back(array_source.at(static_cast<std::size_t>(recind)));
        Local_Answer(*gAuthenticatedShell3, answer);
      } else {
        Timer_CompletedRetrove->Mode(1);
        // Nothing is left: the scanner may end at once.
        Local_Answer(*gAuthenticatedShell3, "q");
      }
      return;
    }
    if (CheckLine(line, carvetell::kSourcePrompt)) {
      Local_AnswerSource(*gAuthenticatedShell3, CarvetellSources3);
      return;
    }
    if (CheckLine(line, carvetell::kResultMarker)) {
      if (FieldIs(line, 3, "filefound")) {
        const auto f = carvetell::ParseFound(line);
        Process_RetrovedFile(f.ext, f.type, static_cast<double>(f.start),
                             static_cast<double>(f.length), f.field7, f.source, f.path);
      } else if (FieldIs(line, 3, "DiskFull")) {
        outofspace = true;
        Timer_RanOutOfSpace->Mode(1);
      } else {
        Local_CommonResult(*gAuthenticatedShell3, line);
      }
      return;
    }
    if (CheckLine(line, carvetell::kFatalMarker)) fataldiskerror = true;
  });
}

void DriveRetroveWindow::Process_RetrovedFile(const Text& /*extension*/, const Text& type,
                                              double start, double length, const Text& /*field7*/,
                                              const Text& source, const Text& /*path*/) {
  fw::CatchAll([&] {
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
    executing = false;
    Progress_Close();
    if (G::Global_Dialog(L::kText_RetroveWantToRename(), L::kCaption_OK(), L::kCaption_Cancel())) {
      if (DriveRetroveFunctions::Retrove_RenameFiles(Output_Folder)) return;
      G::Global_Dialog(L::kText_UnableToContinueDueToAnUnexpectedError());
    }
    if (Output_Folder) fw::OpenWithDefaultApp(Output_Folder->Path());
  });
}

void DriveRetroveWindow::Timer_RanOutOfSpace_Action() {
  fw::CatchAll([&] {
    executing = false;
    Progress_Close();
    G::Global_Dialog(L::kText_InsufficientSpaceOnThisDisk());
  });
}
