#pragma once
// Start-up: the sudo strings and tool paths, the install check and the
// start-up password test; and the table of install lists that the check,
// the install and the uninstall walk.
//
// On a normal start root command lines are "sudo " + ... and the tools live
// in the installed tool folder (/opt/Brambletide/, run through
// "nice -n -10 "). Running as root is the boot-disc variant: no sudo, no
// install window, no password test, and the tool paths point at the tools in
// the application's own Resources folder, so nothing needs installing.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "framework/text.h"
#include "privileged/gAuthenticatedShell.h"
#include "system/FolderItem.h"

namespace ShellModule {

// The installed tools' folder, unquoted, with a trailing "/".
inline fw::Text gCLIPath;
// The start-up password test.
inline std::shared_ptr<gAuthenticatedShell> gCheckAuth;

// The item families of the install lists, in the order the install check,
// the install and the uninstall walk them.
enum class InstallFamily {
  Tools,        // copied into the tool folder as root
  UserDaemons,  // kept in the staging folder; started by the check
  HelperApps,   // used where they lie; started by the check
};
struct InstallList {
  InstallFamily family;
  const std::vector<fw::Text>* items;  // a list of gBrambletideGlobals1
  const std::vector<fw::Text>* codes;  // their application signatures, or null
  bool compared;                       // the check compares them with ours
  bool started;                        // the check starts those not running
  bool needsRoot;                      // installing them queues root lines
};
const std::array<InstallList, 3>& Global_InstallLists();
// The signature of item i of a list ("" when it has none).
fw::Text Global_InstallCode(const InstallList& list, std::size_t i);

// The settings file, installed beside the tools (which read their settings
// there) and compared with them.
inline constexpr const char* kSettingsFile = "installation.conf";
// The tool family's items: gInstallCLI, then (when that has items and does
// not hold it) the settings file, when `resources` (may be nil) has it or
// regardless with `always` (uninstall).
std::vector<fw::Text> Global_ToolItems(const sys::FolderItemPtr& resources, bool always);
// The child of the user's Application Support folder where the user-level
// copies are staged and the user daemons live.
inline constexpr const char* kStagingFolder = "Brambletide";

// Sets gCDBuild, gSudo, gSudoKill, gCLIRoot and gCLIPath, then calls the
// product hook Application_SetCLIPaths.
void Global_SetSudoStrings();

// The whole start-up check (runs Global_SetSudoStrings first).
void Global_CheckInstalls();

// The tools run as root, so what is installed must be root's alone: the
// entry and everything below it owned by root and writable by nobody else
// (a link counts as writable). Entries are not followed.
bool Global_RootOnly(const fw::Text& path);
// No folder above `path` lets the user replace what lies below: each is
// owned by root and not writable by the user (a sticky folder, such as
// /tmp, only lets its owners rename their own entries).
bool Global_FoldersAboveAreSafe(const fw::Text& path);
// The installed copy of one listed item is there, not older than ours, and
// root's alone.
bool Global_InstalledCopyCurrent(const sys::FolderItemPtr& ours, const fw::Text& installedPath);

// A path as a shell prefix: unchanged when it holds only letters, digits
// and "/._+-", else in the escaped $'...' form.
fw::Text Global_ShellPath(const fw::Text& path);

// Product hook, empty in this product.
inline std::function<void()> Application_SetCLIPaths;

// Opens the install window modally and returns its success. The install
// library builds on this one, so the application registers it
// (gInstallWindow::OpenModal) and tests register their own; unset, a first
// run ends in a quit.
inline std::function<bool()> InstallWindowOpener;

}  // namespace ShellModule
