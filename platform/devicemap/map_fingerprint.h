#pragma once
// A cheap summary of everything a refresh of the map reads: the block devices
// in sysfs (or the fixture file and its folder), the files behind image
// media, the map's own files and the device folder. When the summary taken
// after the last full refresh still holds, a refresh has nothing to do.

#include <string>
#include <utility>
#include <vector>

#include "devicemap.h"

namespace devmap {

struct SysfsDisk;  // sysfs_block.h

struct MapFingerprint {
  // (key, value) pairs; the key says how the value is taken again.
  std::vector<std::pair<std::string, std::string>> items;
  std::string problem;  // what the full refresh reported (e.g. a missing fixture image)
};

// The machine's side, taken before a full refresh reads it.
MapFingerprint TakeSourceFingerprint(const std::string& folder);

// Completes `fp` after a full refresh that produced `map`: the image files
// and the map's own files as they are now. False when a file read by the
// refresh was written too recently for its time stamp to tell a later write
// apart; such a fingerprint must not be trusted.
bool CompleteFingerprint(MapFingerprint& fp, const std::string& mapFolder, const Map& map,
                         long long refreshStartNs);

// Stores `fp` beside the folder (or removes the stored one when `fp` is
// empty). The caller holds the map's lock.
void SaveFingerprint(const std::string& mapFolder, const MapFingerprint& fp);

// True when the stored fingerprint matches the machine and the map's files
// now; *problem is what that refresh reported, *snapshotStamp stands for the
// snapshot's bytes (equal stamps, equal snapshots). The caller holds the
// map's lock.
bool FingerprintHolds(const std::string& mapFolder, const std::string& folder, std::string* problem,
                      std::string* snapshotStamp);

// What the scan of the machine's block devices depends on, hashed. A disk in
// use (mounted, or held by dm/md) keeps its probe results whatever it
// writes, so only an idle disk's write count counts.
std::string SysfsFingerprint(const std::vector<SysfsDisk>& disks);

// Now, in nanoseconds of the clock file time stamps use.
long long WallClockNs();

}  // namespace devmap
