/*
 * Finds or creates the private folder that holds the map's files and the device folder inside it,
 * and switches effective ids for a process running as root for another user. OwnerUid decides
 * whose map it is. MapFolder and DeviceFolder work under an AsOwner, so folders are created and
 * checked with that user's rights. AsRoot takes root back for a limited scope inside an AsOwner,
 * which works because only the effective ids are switched and the real uid stays 0.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "devicemap.h"
#include "devicemap_internal.h"

namespace devmap {

namespace {

bool SafePath(const std::string& p) {
  // The result is pasted into command lines, so spaces, quotes and other shell characters are
  // refused rather than escaped.
  if (p.empty() || p[0] != '/' || p.find("//") != std::string::npos) return false;
  for (unsigned char c : p) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '/' || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string StripSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// An existing directory, not a link, owned by uid; when `privateOnly`, with no
// group or other permissions.
bool VerifiedDir(const std::string& path, uid_t uid, bool privateOnly) {
  struct stat st {};
  // lstat does not follow a link, so a link to a directory fails the S_ISDIR test below.
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid) return false;
  // Mode 0750 leaves 050 under the mask and is refused; 0700 leaves 0.
  if (privateOnly && (st.st_mode & 077) != 0) return false;
  return true;
}

// Creates path (mode 0700) unless present, then verifies it.
bool EnsureDir(const std::string& path, uid_t uid) {
  // EEXIST is not yet success: what is already there may belong to someone else, above all under
  // /tmp, so it goes through the same check as a new folder.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  return VerifiedDir(path, uid, true);
}

std::string MapFolderUncached() {
  uid_t uid = OwnerUid();
  std::string uidText = std::to_string(uid);
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  // The candidates are tried in order and the first that passes wins; a failed one is passed over
  // without an error.
  if (xdg && *xdg) {
    std::string base = StripSlashes(xdg);
    if (SafePath(base) && VerifiedDir(base, uid, true) && EnsureDir(base + "/Brambletide", uid))
      return base + "/Brambletide/";
  }
  std::string run = "/run/user/" + uidText;
  if (VerifiedDir(run, uid, true) && EnsureDir(run + "/Brambletide", uid))
    return run + "/Brambletide/";
  // No session folder (root without a session, or after sudo's env_reset).
  std::string tmp = "/tmp/Brambletide-" + uidText;
  if (EnsureDir(tmp, uid)) return tmp + "/";
  return "";
}

}  // namespace

uid_t OwnerUid() {
  uid_t uid = ::getuid();
  if (uid == 0) {
    const char* sudoUid = std::getenv("SUDO_UID");
    if (sudoUid && *sudoUid) {
      // The whole text must be a positive number: "1000" is taken, while "1000x" stops at the x
      // and leaves the uid at 0.
      char* end = nullptr;
      long v = std::strtol(sudoUid, &end, 10);
      if (end && *end == 0 && v > 0) uid = static_cast<uid_t>(v);
    }
  }
  return uid;
}

AsOwner::AsOwner() {
  uid_t owner = OwnerUid();
  // Also the case for a nested AsOwner, as when DeviceFolder calls MapFolder: the inner one
  // changes nothing, so its destructor does not give root back early.
  if (::geteuid() != 0 || owner == 0) return;
  gid_t gid = static_cast<gid_t>(-1);
  if (const char* g = std::getenv("SUDO_GID"))
    gid = static_cast<gid_t>(std::strtoul(g, nullptr, 10));
  if (gid == static_cast<gid_t>(-1))
    if (const passwd* pw = ::getpwuid(owner)) gid = pw->pw_gid;
  gid_ = ::getegid();
  // The group goes first, since after seteuid the process may no longer change it.
  if (gid != static_cast<gid_t>(-1) && ::setegid(gid) != 0) return;
  if (::seteuid(owner) != 0) {
    (void)::setegid(gid_);
    return;
  }
  dropped_ = true;
}

AsOwner::~AsOwner() {
  if (!dropped_) return;
  // Reverse order: root must be back before the group can be restored.
  if (::seteuid(0) != 0) std::abort();  // never go on with the wrong rights
  (void)::setegid(gid_);
}

AsRoot::AsRoot() : uid_(::geteuid()), gid_(::getegid()) {
  // A real uid of 0 is what permits the return to root after AsOwner dropped the effective one.
  if (uid_ != 0 && ::getuid() == 0 && ::seteuid(0) == 0) raised_ = true;
}

AsRoot::~AsRoot() {
  if (!raised_) return;
  (void)::setegid(gid_);
  // The uid goes last, as restoring the group above still needs root.
  if (::seteuid(uid_) != 0) std::abort();
}

std::string MapFolder() {
  AsOwner owner;
  return MapFolderUncached();
}

std::string DeviceFolder() {
  AsOwner owner;
  std::string map = MapFolder();
  if (map.empty()) return "";
  if (!EnsureDir(map + "dev", OwnerUid())) return "";
  return map + "dev/";
}

bool IsSafeFolderPath(const std::string& path) {
  return SafePath(StripSlashes(path));
}

}  // namespace devmap
