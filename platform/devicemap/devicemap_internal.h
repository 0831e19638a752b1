#pragma once
// Pieces shared by the map's own files; not for users of the map.

#include <sys/types.h>

#include <string>

namespace devmap {

// The user the map belongs to: the real user, or the invoking user under sudo.
uid_t OwnerUid();
// Only [A-Za-z0-9/._-], absolute, no "//".
bool IsSafeFolderPath(const std::string& path);
// A device number as sysfs and mountinfo write it ("8:17"); 0 without a colon.
dev_t ParseDevno(const std::string& text);

// While it lives, a process running as root for another user (sudo) acts
// with that user's rights, so that nothing it does in the user's folders
// can reach further than the user could. A no-op otherwise.
class AsOwner {
 public:
  AsOwner();
  ~AsOwner();
  AsOwner(const AsOwner&) = delete;
  AsOwner& operator=(const AsOwner&) = delete;

 private:
  bool dropped_ = false;
  gid_t gid_ = 0;
};

// While it lives, root's rights again inside an AsOwner (for loop devices).
class AsRoot {
 public:
  AsRoot();
  ~AsRoot();
  AsRoot(const AsRoot&) = delete;
  AsRoot& operator=(const AsRoot&) = delete;

 private:
  uid_t uid_;
  gid_t gid_;
  bool raised_ = false;
};

}  // namespace devmap

#include "devicemap.h"

namespace devmap {

// Refreshes the map and the folder; the caller holds the map's lock.
Map RefreshLocked(const std::string& mapFolder, const std::string& folder, std::string* error);

}  // namespace devmap
