#pragma once
// The drive table and the drive identity helpers. Device names are BSD
// names without "/dev/": whole disks "disk1", slices "disk1s2".

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/gTypeValueArray.h"
#include "framework/text.h"
#include "system/FolderItem.h"

class gDriveTypeValueClass;

namespace gDriveFunctions {

using fw::Text;

// The drive table; the application's Open event creates it (a build that
// finds none makes it).
inline std::shared_ptr<gTypeValueArray> gDrives;
// Whole disks whose media icon is "Internal.icns" (refilled by every build).
inline std::vector<Text> gDrivesListToCheck;
// Counts seen by the poller at the last build it asked for; -1 forces one.
inline std::int32_t gDriveOldDeviceCount = 0;
inline std::int32_t gDriveOldDriveCount = 0;
inline bool gDriveBuildDriveListInProgress = false;

// The registry object name of a whole disk ("Acme Stick (sdb) Media"); ""
// for a name the device map does not know.
Text gDrive_IORegName(const Text& device);
// The serial number of the drive whose registry title is `title`; "".
Text gDrive_IORegSerial(const Text& title);
// Whether the device, or one of its slices, has HFS content or a UUID.
bool gDrive_CheckForHFS(const Text& device);
// A text summary of the device: volume names, title, serial, size and every
// stored pair but the icons, each line ended by cr, then an empty line.
Text Str_NoteDevice(const Text& device);

// ---- name rules ----
// Number of fields of the name split on "s" (disk1: 2, disk1s2: 3).
int Drive_FieldsOnS(const Text& name);
// Exactly two fields on "s".
bool Drive_IsWhole(const Text& name);
// "disk" + the text after the first four bytes up to the first "s".
Text Drive_WholeDiskName(const Text& name);
// "dis" + the second field on "s" (the parent of a slice).
Text Drive_ParentName(const Text& name);
// True when `name` is `device` itself or one of its slices: `device`
// followed by "s" and digits, any number of times (disk1s2, disk1s2s1; never
// disk10 or disk1s10 for disk1s1). Case is ignored.
bool Drive_BelongsTo(const Text& name, const Text& device);
// True when `text` names the whole disk `disk` or one of its slices as a
// whole word (disk1 is not found in "disk10").
bool Drive_NamedIn(const Text& text, const Text& disk);

// ---- device names on command lines ----
// Whether the device map knows `name` (only such names reach a command
// line): the map's names when the running build began, else the current map.
bool Drive_IsKnown(const Text& name);
// The mounted volume of the device `name` (FS_FindVolume), from the volume
// list taken when the running build began; null for none or an empty name.
sys::FolderItemPtr Drive_FindVolume(const Text& name);
// While one lives, Drive_IsKnown and Drive_FindVolume answer from the map's
// names and the mounted volumes as they were when it was made: a build asks
// for hundreds of names, and each fresh look-up reads the whole map.
class Drive_BuildSnapshot {
 public:
  Drive_BuildSnapshot();
  ~Drive_BuildSnapshot();
  Drive_BuildSnapshot(const Drive_BuildSnapshot&) = delete;
  Drive_BuildSnapshot& operator=(const Drive_BuildSnapshot&) = delete;
};
// Tests answer Drive_IsKnown's map look-up here; empty: the map.
inline std::function<bool(const Text&)> KnownDeviceHook;
// The name quoted for a command line (callers check Drive_IsKnown first).
Text Drive_Quoted(const Text& name);
// The device folder (standing in for "/dev/"), with its trailing "/".
Text Drive_DeviceFolder();

// The drive record of that name in gDrives, or null.
std::shared_ptr<gDriveTypeValueClass> Drive_Record(const Text& name);

}  // namespace gDriveFunctions
