#pragma once
// What the install and uninstall procedures share: the folders they work
// in, paths written into root command lines, and the plain shell run as the
// user.

#include <string>

#include "framework/text.h"
#include "system/FolderItem.h"

namespace InstallSupport {

using fw::Text;

// The user's Application Support folder; nil when it cannot be had.
sys::FolderItemPtr UserApplicationSupportFolder();
// Creates a missing folder with any missing parents (a fresh account may
// lack the data folder's parent too). Returns whether it exists now.
bool MakeFolder(const sys::FolderItemPtr& folder);
// Its child "Brambletide", where the user-level copies are staged.
sys::FolderItemPtr StagingFolder(const sys::FolderItemPtr& applicationSupport);
// The staging folder, created (with its parents) when missing; nil when the
// Resources folder (may be nil) is missing or the user's Application
// Support folder cannot be had. The folder may still be missing when it
// could not be made.
sys::FolderItemPtr PrepareStaging(const sys::FolderItemPtr& resources);

// The root-owned tool folder, without a trailing "/".
Text ToolFolderPath();
// The tool folder's parent, without a trailing "/".
Text ToolFolderParentPath();

// A path for a command line: unchanged when it holds only letters, digits
// and "/._+-", else quoted so that the shell takes it as one word.
Text ShellPath(const Text& path);
// The owner given to installed items ("root:<administrators' group>").
Text RootOwner();

// Whether the folder (may be nil) holds an entry of that name.
bool Holds(const sys::FolderItemPtr& folder, const Text& name);

// A one-line plain shell run as the user; its output.
Text RunAsUser(const Text& command);

}  // namespace InstallSupport
