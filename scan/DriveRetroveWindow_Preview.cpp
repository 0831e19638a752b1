// Preview of one found file: the scanner extracts it from the source into the
// temporary folder through the preview shell, and the preview helper shows it.
// The same selection handler keeps the Recover button enabled while rows are
// selected.

#include "carvetell/dialogue.h"
#include "carvetell/result_line.h"
#include "foundation/MessageDialog.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "framework/listbox.h"
#include "framework/pushbutton.h"
#include "privileged/ShellModule.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan/DriveRetroveFunctions.h"
#include "scan/DriveRetroveWindow.h"
#include "scan/ScannerDialogue.h"
#include "system/locations.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using fw::Text;

namespace {

// Equals 10 * 1024 * 1024 bytes. The check uses a strict comparison, so a file of exactly this
// length is still previewed and one byte more is refused.
constexpr double kLargestPreview = 10485760;

// Gives the lowest selected row, or -1 when none is. The caller has already made sure that exactly
// one row is selected, so the first hit is the only one.
int FirstSelectedRow(const fw::ListBox& list) {
  for (int row = 0; row < list.ListCount(); ++row)
    if (list.Selected(row)) return row;
  return -1;
}

}  // namespace

// Builds the single option line for one file from the parallel arrays. The at() calls throw on an
// index outside them instead of reading past the end.
Text DriveRetroveWindow::Process_PreviewLine(int index) {
  const auto i = static_cast<std::size_t>(index);
  Text line = "-o " + G::Str_Num(array_start.at(i));
  line += " -b " + dablocksizeyo;
  line += " -l " + G::Str_Num(array_length.at(i));
  line += " -h " + array_type.at(i) + "// ";
  // The device size goes in only when a device is the source; with a folder item set, the option
  // is left out.
  if (!thefolderitem) line += "-t " + Local_DeviceSizeText() + " ";
  line += " -x " + Local_ExtractFilter();
  line += " -e " + myformat;
  line += " -a " + ShellModule::gCLIPath + "CarvelightKinds//";
  line += Local_CustomFormatsPiece();
  if (fw::Equals(array_extension.at(i), "mp3")) line += " -u ";
  line += " -w -s -p ";
  line += G::FS_FolderItemToUnescapedUnixPath(sys::SpecialFolder(sys::Location::Temporary));
  // Process_FoundFilePreview looks for this same name in the same temporary folder, so the two
  // places must change together.
  line += Text(DriveRetroveFunctions::kPreviewName) + "//";
  return line;
}

void DriveRetroveWindow::ListBox1_Change() {
  fw::CatchAll([&] {
    Local_FlushFound();
    const int selected = ListBox1->SelCount();
    // Recover follows the selection, unless another run is under way.
    Local_UpdateRunButtons();
    // Several selected rows, or none, stop here with the button state already brought up to date.
    if (selected != 1) return;
    const int row = FirstSelectedRow(*ListBox1);
    if (row < 0) return;
    // Column 2 holds the file's position in the arrays. The recovery thread treats rows without it
    // as standing for a whole type or a range, so there is no single file to preview.
    const Text indexText = ListBox1->Cell(row, 2);
    if (indexText.empty()) return;
    DriveRetroveFunctions::Retrove_RemovePreview();
    const double index = fw::Val(indexText);
    // Checked while still a double, because converting a negative or too large value to size_t is
    // undefined. With three entries, 2 passes and 3 is refused.
    if (index < 0 || index >= static_cast<double>(array_length.size())) return;
    const auto i = static_cast<std::size_t>(index);
    if (array_length[i] > kLargestPreview) {
      G::Global_Dialog(L::kText_FileToLargeToPreview());
      return;
    }
    if (Local_DeviceGone()) {
      G::Global_Dialog(L::kText_DeviceGone());
      return;
    }
    const Text line = Process_PreviewLine(static_cast<int>(i));
    // Both queues are emptied and refilled before the shell starts, since its line handler answers
    // the prompts from them; an entry left from an earlier selection would otherwise be sent
    // first.
    CarvetellLines2.clear();
    CarvetellSources2.clear();
    CarvetellLines2.push_back(line);
    CarvetellSources2.push_back(array_source[i]);
    gAuthenticatedShell2->commandslist.push_back(G::gSudo + G::gCLIRoot + "Carvelight");
    gAuthenticatedShell2->Initialise();
  });
}

void DriveRetroveWindow::gAuthenticatedShell2_GotLine(const sys::ElfData& data) {
  fw::CatchAll([&] {
    const std::string& line = data.String();
    using carvetell::Heard;
    auto& shell = *gAuthenticatedShell2;
    const Heard heard = carvetell::Hear(line);
    if (ScannerDialogue::TakeCommon(shell, heard, line, BadBlocks)) return;
    switch (heard) {
      case Heard::OptionPrompt:
        // If no queued line could be given as an answer, the scanner is told to quit rather than
        // left waiting at its prompt.
        if (!ScannerDialogue::AnswerQueued(shell, CarvetellLines2)) ScannerDialogue::Quit(shell);
        break;
      case Heard::SourcePrompt:
        ScannerDialogue::AnswerSource(shell, CarvetellSources2, Local_FolderSource());
        break;
      case Heard::FileFound: {
        const auto f = carvetell::ParseFound(line);
        Process_FoundFilePreview(f.ext, f.type, static_cast<double>(f.start),
                                 static_cast<double>(f.length), f.source, f.path);
        break;
      }
      default:
        // A preview that cannot read its file shows nothing; the scan's own
        // fatal-error flag, which decides its extents, is not touched.
        break;
    }
  });
}

// Uses only the extension: with "jpg" the extracted file gets ".jpg" added to its fixed name
// before it is shown. If the folder or file is absent, it returns silently.
void DriveRetroveWindow::Process_FoundFilePreview(const Text& extension, const Text& /*type*/,
                                                  double /*start*/, double /*length*/,
                                                  const Text& /*source*/, const Text& /*path*/) {
  fw::CatchAll([&] {
    auto temporary = sys::SpecialFolder(sys::Location::Temporary);
    if (!temporary) return;
    auto item = temporary->Child(DriveRetroveFunctions::kPreviewName);
    if (!item || !item->Exists()) return;
    item->SetName(Text(DriveRetroveFunctions::kPreviewName) + "." + extension);
    DriveRetroveFunctions::Retrove_ShowPreview(item);
  });
}
