/*
 * Resolves a help name to a web address or a document, hands it to the system, and falls back to a
 * dialog naming the path.
 */
#include "foundation/MessageDialog.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/services.h"

namespace gBrambletideGlobals1 {

void FS_ShowHelp(const Text& name) {
  if (fw::BeginsWith(name, "http://") || fw::BeginsWith(name, "https://")) {
    fw::ShowURL(name);
    return;
  }
  FolderItemPtr item = FS_GetResourcesFolder();
  if (item && item->Exists()) item = item->Child("HelpFiles");
  if (item && item->Exists()) item = item->Child(name);
  if (!item || !item->Exists() || gDoQuit) return;
  const Text path = item->Path();
  // The path is captured by value, so the callback does not depend on this call's locals. It tests
  // gDoQuit again, as quitting may have begun meanwhile.
  fw::OpenWithDefaultApp(path, [path] {
    // Nothing showed it: say where the guide is.
    if (!gDoQuit)
      Global_Dialog(
          fw::ReplaceAll(gBrambletideLanguageStrings::kText_HelpNotOpened(), "XXX", path));
  });
}

}  // namespace gBrambletideGlobals1
