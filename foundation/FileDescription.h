#pragma once
// File descriptions and icon drawing of the helper module. A missing item
// or picture (nullptr) is a legal argument everywhere.

#include <cstdint>
#include <memory>
#include <optional>

#include "framework/text.h"
#include "system/FolderItem.h"

namespace fw {
class Graphics;
class Picture;
}  // namespace fw

namespace gBrambletideGlobals1 {

// Labelled lines about a file or folder (name, dates, first 32 bytes and
// their CRC-32, sizes, owner, codes, path, IDs, permissions, flags), each
// ending in cr, between an empty first and last line; "" for a missing item.
fw::Text Str_NoteFile(const sys::FolderItemPtr& item);

// Whether a date of an item is one to show: some file systems report a
// creation date of 0 (the start of 1970) for one they do not keep. A date
// that is not shown leaves its date and time texts empty.
bool Local_KnownDate(const std::optional<sys::Date>& d);

// The item's information panel on g: reflected icon, three text lines and,
// for a volume root, its sizes and usage bar. `others` > 0 adds
// "- And <others> Others" after the name.
void FS_DrawData(const sys::FolderItemPtr& item, fw::Graphics* g, std::int32_t others);
void FS_DrawData(const sys::FolderItemPtr& item, fw::Graphics& g, std::int32_t others);

// The usage bar of the panel on g for a volume of `total` bytes with `free`
// bytes free: caps at x 74 and 104 + (W - 129), y 80; the green part is the
// used percentage, rounded down. A total of 0 (or less) draws an empty bar;
// a width under 129 draws none.
void FS_DrawUsageBar(fw::Graphics& g, double total, double free);

// The item's icon (mask) at 128, 48 or 32 pixels, else the application's
// folder or document icon (mask); null for no item.
std::shared_ptr<fw::Picture> FS_GetIconImage(const sys::FolderItemPtr& item);
std::shared_ptr<fw::Picture> FS_GetIconMask(const sys::FolderItemPtr& item);

// The icon through its mask at w/2 x h/2 from (x, y), with a flipped copy
// fading out at w/2 x h/4 under it. Draws nothing when an argument is missing.
void Graphics_DrawReflectedIcon(fw::Graphics* g, const std::shared_ptr<fw::Picture>& icon,
                                const std::shared_ptr<fw::Picture>& mask, std::int32_t x,
                                std::int32_t y, std::int32_t w, std::int32_t h);
void Graphics_DrawReflectedIcon(fw::Graphics& g, const std::shared_ptr<fw::Picture>& icon,
                                const std::shared_ptr<fw::Picture>& mask, std::int32_t x,
                                std::int32_t y, std::int32_t w, std::int32_t h);

// A new picture of the picture's size carrying it and the mask; null when
// either is missing.
std::shared_ptr<fw::Picture> Graphics_GetPicture(const std::shared_ptr<fw::Picture>& picture,
                                                 const std::shared_ptr<fw::Picture>& mask);

}  // namespace gBrambletideGlobals1
