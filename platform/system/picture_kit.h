#pragma once
// Kit functions over the framework's pictures: byte strings, bitmap copies
// and item icons.

#include <memory>
#include <string>
#include <string_view>

#include "framework/picture.h"
#include "system/FolderItem.h"

namespace sys {

// PNG bytes of the picture with its mask as alpha; "" for an empty picture.
std::string PicturetoBinaryStringMBS(const fw::Picture& picture);
// The picture of such bytes (a PNG with alpha gets a mask); nil when the
// bytes hold no picture.
std::shared_ptr<fw::Picture> BinaryStringtoPictureMBS(std::string_view data);
// A 32-bit copy of the picture, mask included.
std::shared_ptr<fw::Picture> BitmapMBS(const fw::Picture& picture);

// The item's icon at size x size from the icon theme, nil when there is none;
// the mask is the icon's alpha as a grey picture.
std::shared_ptr<fw::Picture> IconImageMBS(const FolderItemPtr& item, int size);
std::shared_ptr<fw::Picture> IconMaskMBS(const FolderItemPtr& item, int size);

}  // namespace sys
