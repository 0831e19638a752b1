/*
 * Hands a path to a helper application through a small text file and a launch, and later clears
 * away preview copies and asks the helpers to quit. Both hand-offs share Local_HandOff, which
 * writes the file before launching. The four actions that show, rename, remove and quit run inside
 * fw::CatchAll with a handler that does nothing.
 */
#include "scan/DriveRetroveFunctions.h"

#include <string>

#include "foundation/LoopYield.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "framework/date.h"
#include "framework/errors.h"
#include "framework/text.h"
#include "system/TextOutputStream.h"
#include "system/appleevent.h"
#include "system/locations.h"

namespace G = gBrambletideGlobals1;

namespace DriveRetroveFunctions {

sys::FolderItemPtr Retrove_PathFile() {
  const std::string folder = sys::PrivateRuntimeFolder();
  if (folder.empty()) return nullptr;
  // No separator is added, so the folder string has to end with its own.
  return sys::FolderItem::FromPath(folder + std::string(kPathFileName));
}

bool Local_WritePathFile(const fw::Text& path) {
  auto file = Retrove_PathFile();
  if (!file) return false;
  // An old file that cannot be deleted ends the hand-off, since its stale path must not be taken
  // for the new one.
  if (file->Exists() && !file->Delete()) return false;
  auto out = file->CreateTextFile();
  if (!out) return false;
  out->WriteLine(path);
  out->Close();
  return true;
}

namespace {

// Both hand-offs: the file, then the launch, whose outcome is not used.
void Local_HandOff(const sys::FolderItemPtr& item, std::string_view app) {
  // Without a freshly written file there is no launch, as the helper would find no path or an
  // earlier one.
  if (!Local_WritePathFile(item->AbsolutePath())) return;
  G::FS_LaunchSubApp(std::string(app));
}

}  // namespace

void Retrove_ShowPreview(const sys::FolderItemPtr& file) {
  fw::CatchAll(
      [&] {
        if (!file) throw fw::NilObjectException("no preview file");
        Local_HandOff(file, kPreviewApp);
      },
      G::Global_DoNothing);
}

bool Retrove_RenameFiles(const sys::FolderItemPtr& folder) {
  return fw::CatchAll(
      [&] {
        if (!folder) throw fw::NilObjectException("no output folder");
        Local_HandOff(folder, kRenameApp);
        return true;
      },
      G::Global_DoNothing);
}

void Retrove_RemovePreview() {
  fw::CatchAll(
      [] {
        auto folder = sys::SpecialFolder(sys::Location::Temporary);
        if (!folder || !folder->Exists()) return;
        const fw::Text stamp = G::Str_Num(fw::Date().TotalSeconds());
        // Counts attempts, not successes, so a file that resists both renaming and deletion cannot
        // keep the loop running forever.
        for (int removed = 0; removed < 100;) {
          sys::FolderItemPtr found;
          // Items are numbered from 1, and the search restarts there after each removal because
          // the folder's contents have changed.
          for (int i = 1; i <= folder->Count() && !found; ++i) {
            auto item = folder->TrueItem(i);
            // The whole first field must match: "789012347891.jpg" is taken, "7890123478912.jpg"
            // is not.
            if (item && fw::NthField(item->Name(), ".", 1) == kPreviewName && item->Exists())
              found = item;
            G::Global_LoopYield();
          }
          if (!found) return;
          ++removed;
          // Renamed first, so a file still held open elsewhere no longer
          // matches under its old name.
          if (found->SetName(stamp)) found = folder->Child(stamp);
          found->Delete();
        }
      },
      G::Global_DoNothing);
}

void Retrove_QuitHelpers() {
  fw::CatchAll(
      [] {
        // Helpers are addressed by signature here, but launched by bundle name.
        sys::SendAppleEvent(sys::kQuitClass, sys::kQuitID, kPreviewSignature);
        sys::SendAppleEvent(sys::kQuitClass, sys::kQuitID, kRenameSignature);
      },
      G::Global_DoNothing);
}

}  // namespace DriveRetroveFunctions
