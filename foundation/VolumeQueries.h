#pragma once
// Volume-format and disk-arbitration queries, run as the user in a plain
// synchronous shell.

#include <cstdint>
#include <functional>

#include "framework/text.h"
#include "system/FolderItem.h"

namespace gBrambletideGlobals1 {

// "applehfs", "msdos", "ntfs" or "" for a device name such as "disk2s1".
// A name the device map does not know gives "" without running anything.
fw::Text FS_GetVolumeFormat(const fw::Text& device);
// Process ID of the disk-arbitration daemon, 0 when it is not running.
std::int32_t FS_GetArbitrationPID();
// The volumes folder while the daemon is not running, else nullptr.
sys::FolderItemPtr FS_GetOutputDefaultFolder();

// Whether `device` is a name the device map currently holds.
bool Local_IsKnownDevice(const fw::Text& device);
// Tests answer Local_IsKnownDevice here; empty: the device map.
inline std::function<bool(const fw::Text&)> KnownDeviceHook;

}  // namespace gBrambletideGlobals1
