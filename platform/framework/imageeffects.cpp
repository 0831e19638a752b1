/*
 * Both effects work alike: transform the source's image, transform its mask with the same
 * arguments if it has one, and hand the results to Make, which wraps them in a new Picture.
 */
#include "framework/imageeffects.h"

#include <QImage>

#include "framework/picture.h"

namespace fw {

namespace {
std::shared_ptr<Picture> Make(const QImage& img, const Picture& source, const QImage* mask) {
  auto out = std::make_shared<Picture>(img);
  // The mask is stored as premultiplied ARGB32, whatever format the transform returned.
  if (mask) out->Mask().Image() = mask->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  (void)source;
  return out;
}
}  // namespace

std::shared_ptr<Picture> FlipEffect::ApplyVertical(const Picture& source) {
  QImage img = source.Image().mirrored(false, true);
  if (source.HasMask()) {
    QImage m = const_cast<Picture&>(source).Mask().Image().mirrored(false, true);
    return Make(img, source, &m);
  }
  return Make(img, source, nullptr);
}

std::shared_ptr<Picture> ScaleEffect::BilinearScale(const Picture& source, int width, int height) {
  // Sizes below 1 become 1: a request for 0 x 20 gives a 1 x 20 picture.
  width = std::max(width, 1);
  height = std::max(height, 1);
  QImage img =
      source.Image().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (source.HasMask()) {
    QImage m = const_cast<Picture&>(source).Mask().Image().scaled(
        width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Make(img, source, &m);
  }
  return Make(img, source, nullptr);
}

}  // namespace fw
