/*
 * Turns pictures into byte strings and back, with a cache for the built-in artwork only; volume
 * icons and masks are converted anew on each call.
 */
#include "devices/DrivePictures.h"

#include <map>

#include "foundation/FileDescription.h"
#include "framework/graphics.h"
#include "framework/picture.h"
#include "system/picture_kit.h"

namespace DrivePictures {

namespace g = gBrambletideGlobals1;

fw::Text BuiltInBytes(const std::shared_ptr<fw::Picture>& picture) {
  if (!picture) return {};
  // Keyed by the shared picture; the accessors keep theirs for the process.
  static std::map<const fw::Picture*, std::pair<std::weak_ptr<fw::Picture>, fw::Text>> cache;
  auto it = cache.find(picture.get());
  // An address can be reused after a picture is freed, so the weak pointer must still lead to this
  // very picture.
  if (it != cache.end() && it->second.first.lock() == picture) return it->second.second;
  const auto bitmap = sys::BitmapMBS(*picture);
  fw::Text bytes = bitmap ? sys::PicturetoBinaryStringMBS(*bitmap) : fw::Text();
  cache[picture.get()] = {picture, bytes};
  return bytes;
}

fw::Text VolumeIconBytes(const sys::FolderItemPtr& volume) {
  const auto icon = g::FS_GetIconImage(volume);
  return icon ? sys::PicturetoBinaryStringMBS(*icon) : fw::Text();
}

fw::Text VolumeMaskBytes(const sys::FolderItemPtr& volume) {
  // A volume without a mask still yields the bytes of an undrawn picture, whereas one without an
  // icon yields an empty string.
  fw::Picture picture(128, 128, 32);
  if (const auto mask = g::FS_GetIconMask(volume)) picture.GetGraphics().DrawPicture(*mask, 0, 0);
  return sys::PicturetoBinaryStringMBS(picture);
}

std::shared_ptr<fw::Picture> FromBytes(const fw::Text& bytes) {
  if (bytes.empty()) return nullptr;
  return sys::BinaryStringtoPictureMBS(bytes);
}

}  // namespace DrivePictures
