#pragma once
// Paths for root command lines and small file-system helpers. A missing
// item (nullptr) is a legal argument everywhere.

#include <cstdint>

#include "framework/text.h"
#include "system/FolderItem.h"

namespace gBrambletideGlobals1 {

using fw::Text;
using sys::FolderItemPtr;

// "$'" + every byte but "/" as a backslash and its octal value + "'".
Text Str_EscapeChars(const Text& text);
// The item's escaped path (a volume root: its mount point from `mount`),
// with "/" after the closing quote for a folder; "" for no item.
Text FS_FolderItemToEscapedUnixPath(const FolderItemPtr& item);
// The mount point in `mount` output for the device path `key` (exact match
// of the line's device field); `found` tells whether a line matched.
Text Local_MountPointFromMount(const Text& mountOutput, const Text& key, bool& found);
// The POSIX path, ".app" added when the name has it and the path lacks it,
// "/" added for a folder; "" for no item.
Text FS_FolderItemToUnescapedUnixPath(const FolderItemPtr& item);
// The item of a path written as a shell writes it (backslash escapes).
FolderItemPtr FS_FileFromUnixPath(const Text& path);
// The bundle's Resources folder, whether or not it exists.
FolderItemPtr FS_GetResourcesFolder();
// The volume root of an existing item; nullptr otherwise.
FolderItemPtr FS_GetRoot(const FolderItemPtr& item);
// A name no child of `folder` bears: the name itself, else "base n.ext".
Text FS_GetUniqueFileName(const Text& name, const FolderItemPtr& folder);
// A file into the destination folder, or a folder tree as a new folder of
// its name inside it. Stops at the first copy that fails.
void FS_CopyFolder(const FolderItemPtr& source, const FolderItemPtr& destination);
double FS_GetTotalSpace(const FolderItemPtr& item);
double FS_GetFreeSpace(const FolderItemPtr& item);
// Invisible 16384, alias 32768, locked 4096, summed.
double FS_FinderFlags(const FolderItemPtr& item);
std::int32_t FS_UserID(const FolderItemPtr& item);
std::int32_t FS_GroupID(const FolderItemPtr& item);
// The name's text after its last "." ("" without one).
Text FS_GetExtension(const FolderItemPtr& item);
// ":" and then "/" replaced by "-".
Text FS_MakeCleanFileName(const Text& text);
// CFBundleGetInfoString of the bundle's Contents/Info.plist; "" when none.
Text FS_GetAppVersion(const FolderItemPtr& bundle);
// Launches the Resources folder's child `name`; false when it is missing.
bool FS_LaunchSubApp(const Text& name);
// The first mounted volume whose device name ("disk2s1") equals `device`.
FolderItemPtr FS_FindVolume(const Text& device);
// A web address ("http://" or "https://", any case) goes to the browser;
// any other name opens the document of that name in Resources/HelpFiles
// with its default application, unless gDoQuit is set.
void FS_ShowHelp(const Text& name);
void FS_MakeLoginItem();
Text FS_WindowsGetDriveType(const FolderItemPtr& item);
Text FS_WindowsGetVolumeName(const FolderItemPtr& item);
Text FS_WindowsGetVolumeSerial(const FolderItemPtr& item);

}  // namespace gBrambletideGlobals1
