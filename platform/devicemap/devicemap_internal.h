#pragma once
// Pieces shared by the map's own files; not for users of the map.

#include <sys/types.h>

#include <string>

namespace devmap {

// The user the map belongs to: the real user, or the invoking user under sudo.
uid_t OwnerUid();
// Only [A-Za-z0-9/._-], absolute, no "//".
bool IsSafeFolderPath(const std::string& path);

}  // namespace devmap

#include "devicemap.h"

namespace devmap {

// Refreshes the map and the folder; the caller holds the map's lock.
Map RefreshLocked(const std::string& mapFolder, const std::string& folder, std::string* error);

}  // namespace devmap
