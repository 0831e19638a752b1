/*
 * Offers the rest of the program plain calls for file items, volumes, windows, the account name
 * and checksums, leaving much of the work to FolderItem, the device map and the location table. A
 * null item gives an empty, zero, false or null answer instead of a crash. No state is kept here
 * between calls. The window functions do nothing, or answer false, without a GUI application.
 */
#include "system/mbs_kit.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zlib.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>

#include "devicemap/devicemap.h"
#include "system/locations.h"
#include "system/volumes.h"

namespace sys {

std::string UnixpathMBS(const FolderItemPtr& item) {
  return item ? item->Path() : std::string();
}

FolderItemPtr ItemFromPosixPath(std::string_view path) {
  if (path.empty()) return nullptr;
  return FolderItem::FromPath(path);
}

std::int64_t VolumeSizeMBS(const FolderItemPtr& item) {
  return item ? VolumeSize(item->Path()) : 0;
}

std::int64_t VolumeFreeSizeMBS(const FolderItemPtr& item) {
  return item ? VolumeFreeSize(item->Path()) : 0;
}

std::string DarwinVolumeNameMBS(const FolderItemPtr& item) {
  if (!item) return {};
  MountEntry mount = MountHolding(item->Path());
  if (mount.mount_point.empty()) return {};
  devmap::Map map = devmap::CurrentMap();
  // An ordinary partition is found directly by its device number.
  if (const auto* media = map.FindDevno(makedev(mount.major, mount.minor))) return media->bsdName;
  // Stacked devices (dm, md, loop over an image): the innermost slice below it.
  std::string best;
  for (const auto& name : devmap::HoldingDisks(mount.mount_point)) {
    const auto* media = map.Find(name);
    if (!media) continue;
    // A slice replaces a whole disk, but a whole disk never replaces a slice: "disk1" followed by
    // "disk1s2" gives "disk1s2". A whole disk is returned only when no slice is mapped.
    if (best.empty() || !media->whole) best = name;
  }
  return best;
}

std::optional<ItemPermissions> PermissionsMBS(const FolderItemPtr& item) {
  struct stat st;
  // lstat describes a symbolic link itself, not its target.
  if (!item || ::lstat(item->Path().c_str(), &st) != 0) return std::nullopt;
  // The mask drops the file type and keeps the setuid, setgid and sticky bits: 0100644 becomes
  // 0644.
  return ItemPermissions{static_cast<int>(st.st_uid), static_cast<int>(st.st_gid),
                         static_cast<int>(st.st_mode & 07777)};
}

FolderItemPtr ApplicationFileMBS() {
  std::string exe = ExecutablePath();
  return exe.empty() ? nullptr : FolderItem::FromPath(exe);
}

FolderItemPtr ApplicationsFolderMBS(int) {
  return SpecialFolder(Location::Applications);
}

bool LaunchMBS(const FolderItemPtr& item, bool activate) {
  return item && item->Launch(activate);
}

void SetFrontmostMBS(bool front) {
  // False is no request to go to the back; it changes nothing.
  if (!front || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (!window->isVisible()) continue;
    // raise alters only the stacking order and requestActivate asks for the focus, so both are
    // needed.
    window->raise();
    window->requestActivate();
  }
}

bool FrontmostMBS() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

std::shared_ptr<BinaryStream> OpenAsLargeBinaryStreamMBS(const FolderItemPtr& item, bool write) {
  if (!item) return nullptr;
  return item->OpenAsBinaryFile(write);
}

std::string UsernameMBS() {
  struct passwd pw, *result = nullptr;
  char buffer[4096];
  // Goes by the effective user, so a process running as root reports root even if USER names
  // someone else.
  if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &result) == 0 && result)
    return result->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

std::uint32_t CRC_32OfStrMBS(std::string_view data) {
  // This is zlib's starting value, 0, which is also the result for empty data.
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes uInt lengths: feed in chunks.
  while (!data.empty()) {
    // Chunks are at most 1 GiB, so 2.5 GiB goes in as 1, 1 and 0.5. Passing crc back in makes the
    // result the same as one pass.
    uInt n = static_cast<uInt>(std::min<size_t>(data.size(), 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), n);
    data.remove_prefix(n);
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace sys
