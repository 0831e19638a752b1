// A disk-image file or a folder as the scan window's source: the second
// constructor and, for a folder, the count pass that adds up the lengths of
// its files before each scan.

#include "app/Globals.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/FileDescription.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/checkbox.h"
#include "framework/errors.h"
#include "framework/pushbutton.h"
#include "framework/services.h"
#include "framework/statictext.h"
#include "framework/thread.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan/DriveRetroveWindow.h"
#include "system/BinaryStream.h"
#include "system/mbs_kit.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using fw::Text;

void DriveRetroveWindow::Constructor(const sys::FolderItemPtr& source) {
  fw::CatchAll([&] {
    thefolderitem = source;
    thedevice = G::FS_FolderItemToUnescapedUnixPath(source);
    dablocksizeyo = "512";
    devsize = static_cast<double>(static_cast<std::uint64_t>(source->Length()));
    CheckBox1->Enabled(false);
    myformat = "disk";
    Title(L::concatenate(L::kCaption_Retrove(), G::colon, source->Name()));
    const Text note = L::concatenate(source->AbsolutePath(), G::cr, G::Str_NoteFile(source));
    RetroveID =
        Globals::Database_Retroves_Add(G::FS_GetIconImage(source), G::FS_GetIconMask(source),
                                       Globals::FS_GetSummaryText(source), note);
    DriveRetroveFunctions::gPrefs_RetroveFilter = "11111";
    StaticText1->Text(fw::ReplaceAll(L::kText_FilesFound(), "0",
                                     G::Str_Num(static_cast<double>(array_start.size()), ",#")));
    PushButton4->Enabled(false);
    CompleteConstruction();
  });
}

void DriveRetroveWindow::CountThread_Run() {
  // Kept alive while the pass runs; a window closed meanwhile starts no scan.
  auto self = shared_from_this();
  counting = true;
  fw::CatchAll([&] {
    devsize = static_cast<double>(thefolderitem->Length());
    updatecounter = 0;
    Progress_Open();
    Local_UpdateRunButtons();
    Process_AddFile(thefolderitem);
    dablocksizeyo = "4096";
    // Stop, or the progress window closed by the user, ends the pass like a
    // stopped scan: the next Start counts again.
    if (IsOpen() && myprogress && !Local_ProgressLive()) cancelled = true;
    counting = false;
    if (cancelled || !IsOpen())
      Progress_Close();
    else
      Setup_StartFullScan();
  });
  counting = false;
  if (IsOpen()) Local_UpdateRunButtons();
}

void DriveRetroveWindow::Process_AddFile(const sys::FolderItemPtr& item) {
  fw::CatchAll([&] {
    if (cancelled || !IsOpen()) {
      // Closed here; the count pass forgets it when the walk has ended.
      if (myprogress) myprogress->Close();
      return;
    }
    // Stopped, or its progress window closed by the user: the walk ends.
    if (myprogress && !Local_ProgressLive()) return;
    if (fw::UserCancelled() || !item) return;
    ++updatecounter;
    if (updatecounter % 30 == 0 && myprogress)
      myprogress->SetStatus(fw::ReplaceAll(L::kText_PreparingToProcess88Items(), "88",
                                           G::Str_Num(updatecounter, ",#")));
    if (item->Directory()) {
      if (item->Alias()) return;
      for (int i = 1; i <= item->Count(); ++i) {
        auto child = item->TrueItem(i);
        if (child && child->Exists()) Process_AddFile(child);
        if (!Local_YieldOpen()) return;
      }
      return;
    }
    if (auto stream = sys::OpenAsLargeBinaryStreamMBS(item, false)) {
      devsize += static_cast<double>(stream->Length());
      stream->Close();
    }
  });
}
