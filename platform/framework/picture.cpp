/*
 * Stores a picture as a 32-bit premultiplied Qt image, with a drawing context and a mask that are
 * created on first request. The mask is itself a picture and leaves the stored image untouched;
 * Composited merges the two into a new one.
 */
#include "framework/picture.h"

#include <QImage>
#include <QImageReader>

#include "framework/graphics.h"

namespace fw {

Picture::Picture(int width, int height, int depth)
    : image_(std::make_unique<QImage>(std::max(width, 1), std::max(height, 1),
                                      QImage::Format_ARGB32_Premultiplied)),
      depth_(depth) {
  image_->fill(Qt::white);
}

Picture::Picture(const QImage& image)
    : image_(std::make_unique<QImage>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied))) {
}

Picture::~Picture() = default;

std::shared_ptr<Picture> Picture::Open(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  QImage img = reader.read();
  if (img.isNull()) return nullptr;
  return std::make_shared<Picture>(img);
}

int Picture::Width() const {
  return image_->width();
}
int Picture::Height() const {
  return image_->height();
}

Graphics& Picture::GetGraphics() {
  if (!graphics_) graphics_ = std::make_unique<Graphics>(image_.get());
  return *graphics_;
}

Picture& Picture::Mask() {
  // A new mask is white, which Composited treats as fully transparent, so the picture vanishes
  // there until the mask is painted darker.
  if (!mask_) mask_ = std::make_unique<Picture>(Width(), Height(), 8);
  return *mask_;
}

QImage& Picture::Image() {
  return *image_;
}
const QImage& Picture::Image() const {
  return *image_;
}

QImage Picture::Composited() const {
  if (!mask_) return *image_;
  // Without premultiplication, alpha can change while the colours stay as they are.
  QImage out = image_->convertToFormat(QImage::Format_ARGB32);
  const QImage& m = mask_->Image();
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    const auto* mrow = y < m.height() ? reinterpret_cast<const QRgb*>(m.constScanLine(y)) : nullptr;
    for (int x = 0; x < out.width(); ++x) {
      // Pixels beyond a smaller mask stay transparent.
      int alpha = 0;
      if (mrow && x < m.width()) alpha = 255 - qGray(mrow[x]);
      int a0 = qAlpha(row[x]);
      // The two alphas multiply: mask grey 155 gives 100, and with a pixel alpha of 128 the result
      // is 100 * 128 / 255 = 50.
      row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), alpha * a0 / 255);
    }
  }
  return out;
}

unsigned Picture::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  return image_->pixel(x, y) & 0xFFFFFFu;
}

}  // namespace fw
