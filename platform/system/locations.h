#pragma once
// Special folders and fixed locations, in one table. Tests redirect every
// location below one root with SetLocationsRoot (or, in test builds, the
// environment variable GLM_LOCATIONS_ROOT) so that nothing is written outside
// their own folder.

#include <optional>
#include <string>

#include "system/FolderItem.h"

namespace sys {

enum class Location {
  Preferences,         // $XDG_CONFIG_HOME, default ~/.config
  ApplicationSupport,  // $XDG_DATA_HOME, default ~/.local/share
  ToolFolder,          // /opt/Brambletide (root-owned)
  Temporary,           // a private 0700 folder under $XDG_CACHE_HOME, one per run
  Trash,               // the freedesktop Trash's "files" folder
  TrashInfo,           // the freedesktop Trash's "info" folder
  Volumes,             // /media/$USER, or /run/media/$USER where that exists
  Applications,        // the folder that holds the application's bundle
  Resources,           // the bundle's Resources folder
};

// POSIX path of a location, without a trailing slash. Temporary is created
// on first use; the others are returned whether or not they exist.
std::string LocationPath(Location location);
FolderItemPtr SpecialFolder(Location location);

// With a root set, locations become:
//   Preferences <root>/config, ApplicationSupport <root>/data,
//   ToolFolder <root>/opt/Brambletide, Temporary <root>/cache/Gleanmaster/tmp-*,
//   Trash <root>/data/Trash/files, Volumes <root>/media/<user>,
//   Applications and Resources unchanged (they follow the executable).
// An empty root restores the real locations. Takes effect at once.
void SetLocationsRoot(const std::string& root);

// Resources folder: the executable's parent's parent, child "Resources",
// unless overridden ("" restores the default).
void SetResourcesFolder(const std::string& path);

// The running executable.
std::string ExecutablePath();

// Removes this run's temporary folder and its contents (at quit).
void RemoveTemporaryFolder();

// Fixed names.
std::string AdminGroupName();         // "root": the administrators' group in chown
std::string DiskArbitrationDaemon();  // "udisksd"

// The boot-disc variant: true when running as root (euid 0). Tests pick
// either path with SetBootDiscOverride (or, in test builds, GLM_BOOT_DISC=0/1).
bool IsBootDisc();
void SetBootDiscOverride(std::optional<bool> value);

// A setting of the installation ("PrefsKey", "FormatsKey"): read from
// installation.conf in the tool folder when the tools are installed, else
// from the Resources folder. "" when absent.
std::string InstallationSetting(const std::string& name);

}  // namespace sys
