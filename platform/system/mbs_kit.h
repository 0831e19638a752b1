#pragma once
// Kit functions over file items, volumes, processes and checksums.

#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "system/BinaryStream.h"
#include "system/FolderItem.h"

namespace sys {

// POSIX path of an item; "" for nil.
std::string UnixpathMBS(const FolderItemPtr& item);
// The item of a POSIX path (backslashes are taken literally); nil for "".
FolderItemPtr ItemFromPosixPath(std::string_view path);

// Size and free bytes of the volume that holds the item; 0 for nil or on error.
std::int64_t VolumeSizeMBS(const FolderItemPtr& item);
std::int64_t VolumeFreeSizeMBS(const FolderItemPtr& item);
// BSD-style name ("disk2s1") of the device that holds the item's volume,
// from the device map; "" when it is not a mapped device.
std::string DarwinVolumeNameMBS(const FolderItemPtr& item);

struct ItemPermissions {
  int UserID = 0;
  int GroupID = 0;
  int Mode = 0;  // 07777 bits
};
// nil item or missing entry: nullopt.
std::optional<ItemPermissions> PermissionsMBS(const FolderItemPtr& item);

// The running executable, and the folder that holds the application's bundle.
FolderItemPtr ApplicationFileMBS();
FolderItemPtr ApplicationsFolderMBS(int domain = -32768);
// Opens the item (see FolderItem::Launch).
bool LaunchMBS(const FolderItemPtr& item, bool activate);
// Brings our windows to the front / whether we are the active application.
void SetFrontmostMBS(bool front);
bool FrontmostMBS();

// A 64-bit stream; nil when the file cannot be opened.
std::shared_ptr<BinaryStream> OpenAsLargeBinaryStreamMBS(const FolderItemPtr& item, bool write);

// The account name the application runs under.
std::string UsernameMBS();

// CRC-32 (IEEE, as zlib computes it).
std::uint32_t CRC_32OfStrMBS(std::string_view data);

// The item's icon at size x size from the desktop's icon theme (its MIME
// type's icon; folders and volumes by kind); a null image when the theme
// has none.
QImage ItemIconImage(const FolderItemPtr& item, int size);
// The mask of an image: grey, black where opaque, white where transparent.
QImage MaskFromAlpha(const QImage& image);

// The application that opens the item: the default desktop entry of its
// MIME type, as that entry's program. Role masks are accepted and ignored.
FolderItemPtr LaunchServicesApplicationForItemMBS(const FolderItemPtr& item, int roles = -1);
// The same for a file-type code, creator code and extension (the codes are
// unused on this system; the extension decides).
FolderItemPtr LaunchServicesApplicationForInfoMBS(std::string_view type, std::string_view creator,
                                                  std::string_view extension, int roles = -1);
// The desktop entry id (e.g. "org.example.Viewer.desktop") that opens a MIME
// type; "" when none. Exposed for tests.
std::string DefaultDesktopEntry(const std::string& mime_type);

}  // namespace sys
