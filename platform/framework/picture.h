#pragma once
// An off-screen picture. A new picture is white. Its Mask is a grey picture
// of the same size whose grey level is opacity: black opaque, white
// transparent. A picture whose mask was never asked for draws opaque; the
// mask is created (white) on first access.

#include <memory>
#include <string>

class QImage;

namespace fw {

class Graphics;

class Picture {
 public:
  Picture(int width, int height, int depth = 32);
  explicit Picture(const QImage& image);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Loads an image file (PNG, JPEG, BMP ...); null when it cannot be read.
  static std::shared_ptr<Picture> Open(const std::string& path);

  int Width() const;
  int Height() const;
  int Depth() const { return depth_; }
  Graphics& GetGraphics();
  // The mask, created white on first access.
  Picture& Mask();
  bool HasMask() const { return mask_ != nullptr; }

  QImage& Image();
  const QImage& Image() const;
  // The image with the mask applied as alpha (the image itself without a mask).
  QImage Composited() const;
  // Grey value (0-255) and colour of one pixel, for checks.
  unsigned Pixel(int x, int y) const;

 private:
  std::unique_ptr<QImage> image_;
  std::unique_ptr<Graphics> graphics_;
  std::unique_ptr<Picture> mask_;
  int depth_ = 32;
};

}  // namespace fw
