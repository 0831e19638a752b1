/*
 * Runs the start-up steps one after another and then decides whether the program may go on. The
 * steps share one CatchAll, so an error in one skips those after it, and the trace shows how far
 * they came. The tool path check stands outside that block, so it runs even then.
 */
#include "app/Global_Initialise.h"

#include "app/AppTrace.h"
#include "app/ETPhoneHomeModule.h"
#include "app/MyApp.h"
#include "app/Neighbours.h"
#include "app/SubAppGlobals.h"
#include "app/gStartupWindow.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "framework/menu.h"

namespace gBrambletideGlobals1 {

namespace L = gBrambletideLanguageStrings;

void Global_Initialise() {
  fw::CatchAll(
      [] {
        Global_SetSeparators();
        AppTrace::Step("separators");
        if (!gElfDataCentral) gElfDataCentral = std::make_shared<sys::ElfDataCentral>();
        AppTrace::Step("byte strings");
        AppleAbout()->Text(fw::ReplaceAll(L::kCaption_About(), "#kApplication_Name",
                                          SubAppGlobals::kApplication_Name()));
        AppTrace::Step("about caption");
        // Read before the web check, which depends on gPrefsDisableFutureVersionChecks.
        Neighbours::Global_CheckPrefs();
        AppTrace::Step("check prefs");
        fw::Instance<gStartupWindow>()->Show();
        AppTrace::Step("splash");
        Neighbours::Global_CheckInstalls();
        AppTrace::Step("check installs");
        ETPhoneHomeModule::Global_CheckET();
        AppTrace::Step("web check");
        Neighbours::Global_WritePrefs();
        AppTrace::Step("write prefs");
      },
      Global_DoNothing);
  // Without the tool paths every tool would be found by PATH lookup.
  const bool pathsSet = fw::CatchAll([] { return Neighbours::ToolPathsSet(); });
  if (!pathsSet) {
    // Set before the dialog, so a failure to show the message cannot leave the flag unset.
    gDoQuit = true;
    AppTrace::Step("no tool paths");
    fw::CatchAll(
        [] { Neighbours::Global_Dialog(L::kText_UnableToContinueDueToAnUnexpectedError()); },
        Global_DoNothing);
  }
}

}  // namespace gBrambletideGlobals1
