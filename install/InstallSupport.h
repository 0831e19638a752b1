#pragma once
// What the install and uninstall windows share: the folders they work in,
// paths written into root command lines, the tool list, quitting, and the
// painting of the logo and the footer.

#include <vector>

#include "framework/text.h"
#include "system/FolderItem.h"

namespace fw {
class Graphics;
}

namespace InstallSupport {

using fw::Text;

// The installation settings file; installed beside the tools, which read
// their settings there.
inline constexpr const char* kSettingsFile = "installation.conf";

// The user's Application Support folder; nil when it cannot be had.
sys::FolderItemPtr UserApplicationSupportFolder();
// Creates a missing folder with any missing parents (a fresh account may
// lack the data folder's parent too). Returns whether it exists now.
bool MakeFolder(const sys::FolderItemPtr& folder);
// Its child "Brambletide", where the user-level copies are staged.
sys::FolderItemPtr StagingFolder(const sys::FolderItemPtr& applicationSupport);

// The root-owned tool folder, without a trailing "/".
Text ToolFolderPath();
// The tool folder's parent, without a trailing "/".
Text ToolFolderParentPath();

// A path for a command line: unchanged when it holds only letters, digits
// and "/._+-", else quoted so that the shell takes it as one word.
Text ShellPath(const Text& path);
// The owner given to installed items ("root:<administrators' group>").
Text RootOwner();

// The tool family's items: the tool list, then (when the list has items)
// the settings file unless the list holds it. `resources` (may be nil) decides whether the settings file
// is there to install; with `always` it is listed regardless (uninstall).
std::vector<Text> ToolItems(const sys::FolderItemPtr& resources, bool always);

// A one-line plain shell run as the user; its output.
Text RunAsUser(const Text& command);

// Asks the application to quit (the privileged services' quit).
void QuitApplication();

// The program's icon through its mask at 0, 0.
void PaintLogo(fw::Graphics& g);
// The footer strip with the copyright line centred on it.
void PaintFooter(fw::Graphics& g);

}  // namespace InstallSupport
