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
