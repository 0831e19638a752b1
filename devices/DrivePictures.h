#pragma once
// Pictures as the drive records store them: byte strings that turn back
// into the same picture.

#include <memory>

#include "framework/text.h"
#include "system/FolderItem.h"

namespace fw {
class Picture;
}

namespace DrivePictures {

// The byte string of the bitmap copy of a built-in picture (kept per
// picture, since the same artwork is stored on many records); "" for none.
fw::Text BuiltInBytes(const std::shared_ptr<fw::Picture>& picture);
// A mounted volume's icon as a byte string.
fw::Text VolumeIconBytes(const sys::FolderItemPtr& volume);
// A new 128 x 128 picture with the volume's icon mask drawn at (0, 0), as a
// byte string.
fw::Text VolumeMaskBytes(const sys::FolderItemPtr& volume);
// The picture of a stored byte string; null when it holds none.
std::shared_ptr<fw::Picture> FromBytes(const fw::Text& bytes);

}  // namespace DrivePictures
