#pragma once
// Process-wide state of the helper module, read and written directly by
// every subsystem. Booleans start false, texts empty, references nil, lists
// empty; the start-up sequence fills them.

#include <memory>
#include <vector>

#include "framework/text.h"
#include "system/ElfData.h"
#include "system/FolderItem.h"
#include "system/locked_secret.h"

namespace sys {
class Shell;
}

namespace gBrambletideGlobals1 {

using fw::Text;

// Flags.
inline bool gDoQuit = false;  // only ever set to true
inline bool gApplication_IsFront = false;
inline bool gDoneStartup = false;
inline bool gLogToScreen = false;  // only ever set to true
inline bool gAuthenticating = false;
inline bool gCDBuild = false;
inline bool gFirstRun = false;
inline bool gInstalled = false;
inline bool gPrefsDisableFutureVersionChecks = false;

// Separator texts, set by Global_SetSeparators at start-up.
inline Text colon;
inline Text space;
inline Text tab;
inline Text comma;
inline Text cr;

inline Text myurl;  // the help document's name
// The administrator password, or the no-password text: locked and wiped.
inline sys::LockedSecret gRootPass;
inline Text gSudo;
inline Text gSudoKill;
inline Text gCLIRoot;
inline Text gPrefs_LastVersion;
inline Text gPrefsOwner;
inline Text gPrefsGroup;

// The log file, nil when there is none.
inline sys::FolderItemPtr logfilestream;

// The byte-string kit's shared object, created at start-up.
inline sys::ElfDataCentralPtr gElfDataCentral;

// Install lists.
inline std::vector<Text> gInstallCLI;
inline std::vector<Text> gInstallDaemon;
inline std::vector<Text> gInstallDaemonCode;
inline std::vector<Text> gInstallKext;
inline std::vector<std::shared_ptr<sys::Shell>> daemons;
inline std::vector<Text> gInstallApp;
inline std::vector<Text> gInstallAppCode;
inline std::vector<Text> gInstallStartup;
inline std::vector<Text> gInstallLaunchDaemon;
inline std::vector<Text> gInstallStartupLine;
inline std::vector<Text> gInstallCloseOutLine;

// The password text written when there is none. Reading accepts it and an
// older spelling, without regard to case.
inline constexpr const char* kNoPassword = "NoPasswordSupplied";
inline constexpr const char* kNoPasswordOld = "YtVbqyndfxNkefersc";
bool Global_IsNoPassword(std::string_view password);
inline bool Global_IsNoPassword(const sys::LockedSecret& password) {
  return Global_IsNoPassword(password.View());
}

// Sets colon " : ", space " ", tab (9), comma ", " and cr (13).
void Global_SetSeparators();
// Releases every text, reference and list at process end, in a fixed order.
void Global_ReleaseGlobals();

// The catch-all's discard routine: does nothing.
inline void Global_DoNothing() {}

}  // namespace gBrambletideGlobals1
