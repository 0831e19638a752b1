#pragma once
// What the application shell uses of the other subsystems, each reached in
// this one place: the preferences file and the install check, the drive
// list, the main window, the scan's clean-up at quit, the uninstall window,
// the message dialog and the pictures and sounds.
//
// Tests replace a neighbour through its hook below; a set hook is called in
// place of the neighbour.

#include <functional>
#include <memory>

#include "framework/text.h"

class gTypeValueArray;

namespace fw {
class Picture;
class Window;
}  // namespace fw

namespace Neighbours {

using fw::Text;

// ---- privileged shell and preferences ----
// Reads the preferences file (writes it with the defaults when missing).
void Global_CheckPrefs();
// Rewrites the preferences file; always 0.
int Global_WritePrefs();
// The sudo strings and tool paths, the install check (the modal install
// window on a first run) and the start of the start-up password test.
void Global_CheckInstalls();
// Whether the sudo strings and tool paths have been set: the install
// check's path step sets the flag when it has run.
inline bool gToolPathsSet = false;
bool ToolPathsSet();

// ---- device discovery ----
// The process-wide drive list (null until start-up makes it).
std::shared_ptr<gTypeValueArray>& gDrives();

// ---- main window, scan and recovery ----
// These live in libraries that build on this one, which register them at
// start-up (ConnectShellNeighbours, called by the executable): registrations,
// not test hooks, although tests register their own.
// Shows the main window's shared instance and returns it.
inline std::function<std::shared_ptr<fw::Window>()> MainWindowOpener;
// The scan subsystem's clean-up of the preview's copies.
inline std::function<void()> PreviewRemover;
// The registered main window, shown; null when none is registered.
std::shared_ptr<fw::Window> ShowMainWindow();
// The open main window, or null.
std::shared_ptr<fw::Window> MainWindow();
// Deletes the preview's copies in the temporary folder (when registered).
void Retrove_RemovePreview();

// ---- helper installation ----
// Shows the uninstall window modally; returns when it has closed.
void ShowUninstallWindowModal();

// ---- message dialog ----
// Two buttons: true for the right (default) one.
bool Global_Dialog(const Text& message, const Text& leftCaption, const Text& rightCaption);
void Global_Dialog(const Text& message);

// ---- pictures and sounds ----
std::shared_ptr<fw::Picture> buttonicon();
std::shared_ptr<fw::Picture> buttoniconmask();
std::shared_ptr<fw::Picture> iconmac();
std::shared_ptr<fw::Picture> iconuniversal();
void PlayEndGong();
// Drops the kept pictures and sounds (process end).
void ReleaseResources();

// Ties the privileged shell's product hooks to those of Globals.
void ConnectProductHooks();

// ---- test hooks (empty: the neighbour itself) ----
inline std::function<void()> CheckPrefsHook;
inline std::function<int()> WritePrefsHook;
inline std::function<void()> CheckInstallsHook;
inline std::function<void()> UninstallWindowHook;
// Both message dialogs; the one-button dialog passes OK as both captions.
inline std::function<bool(const Text& message, const Text& left, const Text& right)> DialogHook;

}  // namespace Neighbours
