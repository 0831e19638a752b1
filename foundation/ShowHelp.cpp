#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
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
  if (item && item->Exists() && !gDoQuit) fw::OpenWithDefaultApp(item->Path());
}

}  // namespace gBrambletideGlobals1
