/*
 * Fills the separator texts, recognises the no-password texts and empties the shared state at
 * process end.
 */
#include "foundation/SharedGlobals.h"

#include "foundation/gBrambletideLanguageStrings.h"

namespace gBrambletideGlobals1 {

bool Global_IsNoPassword(std::string_view password) {
  return fw::Equals(password, kNoPassword) || fw::Equals(password, kNoPasswordOld);
}

// Until this has run the separators are empty, so it must come before any text is built with them.
void Global_SetSeparators() {
  using gBrambletideLanguageStrings::MakeUTF;
  colon = MakeUTF(" : ");
  comma = MakeUTF(", ");
  space = MakeUTF(" ");
  tab = MakeUTF("\t");
  cr = MakeUTF("\r");
}

// The password goes first. The flags are left as they are, and texts built after this have no
// separators.
void Global_ReleaseGlobals() {
  gRootPass.clear();  // wiped
  gInstallCLI.clear();
  gInstallDaemon.clear();
  gInstallDaemonCode.clear();
  myurl.clear();
  gSudo.clear();
  gSudoKill.clear();
  gCLIRoot.clear();
  logfilestream.reset();
  gPrefsOwner.clear();
  gPrefsGroup.clear();
  gInstallKext.clear();
  daemons.clear();
  gInstallApp.clear();
  gInstallAppCode.clear();
  gPrefs_LastVersion.clear();
  gElfDataCentral.reset();
  colon.clear();
  cr.clear();
  tab.clear();
  comma.clear();
  space.clear();
  gInstallStartup.clear();
  gInstallLaunchDaemon.clear();
  gInstallStartupLine.clear();
  gInstallCloseOutLine.clear();
}

}  // namespace gBrambletideGlobals1
