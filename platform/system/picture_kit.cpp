/*
 * Converts between pictures, PNG bytes and theme icons. A picture keeps colour and mask apart,
 * with black meaning opaque, while QImage and PNG carry alpha; FromImage splits the two on the way
 * in and Composited joins them on the way out.
 */
#include "system/picture_kit.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "system/mbs_kit.h"

namespace sys {
namespace {

// A picture of an image whose alpha becomes the mask.
std::shared_ptr<fw::Picture> FromImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  auto picture = std::make_shared<fw::Picture>(image.convertToFormat(QImage::Format_RGB32));
  if (image.hasAlphaChannel()) {
    // Taken by reference, so the assignment below replaces the picture's own mask. The new mask is
    // converted to the format already in use there.
    QImage& mask = picture->Mask().Image();
    mask = MaskFromAlpha(image).convertToFormat(mask.format());
  }
  return picture;
}

}  // namespace

std::string PicturetoBinaryStringMBS(const fw::Picture& picture) {
  // Without a mask the picture draws opaque, so no alpha is stored.
  QImage image = picture.HasMask() ? picture.Composited()
                                   : picture.Image().convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return bytes.toStdString();
}

std::shared_ptr<fw::Picture> BinaryStringtoPictureMBS(std::string_view data) {
  if (data.empty()) return nullptr;
  QImage image;
  // No format is named, so Qt detects it from the data and other image types than PNG can load
  // too.
  if (!image.loadFromData(reinterpret_cast<const uchar*>(data.data()),
                          static_cast<int>(data.size())))
    return nullptr;
  return FromImage(image);
}

std::shared_ptr<fw::Picture> BitmapMBS(const fw::Picture& picture) {
  auto copy = std::make_shared<fw::Picture>(picture.Image().convertToFormat(QImage::Format_RGB32));
  if (picture.HasMask()) {
    QImage& mask = copy->Mask().Image();
    // The cast is there to reach Mask() on a const picture, whose mask is only read. copy() gives
    // the new picture pixels of its own.
    mask = const_cast<fw::Picture&>(picture).Mask().Image().copy();
  }
  return copy;
}

std::shared_ptr<fw::Picture> IconImageMBS(const FolderItemPtr& item, int size) {
  return FromImage(ItemIconImage(item, size));
}

std::shared_ptr<fw::Picture> IconMaskMBS(const FolderItemPtr& item, int size) {
  QImage icon = ItemIconImage(item, size);
  if (icon.isNull()) return nullptr;
  // The mask becomes the visible colour here: an alpha of 255 shows as black and 0 as white.
  return std::make_shared<fw::Picture>(MaskFromAlpha(icon).convertToFormat(QImage::Format_RGB32));
}

}  // namespace sys
