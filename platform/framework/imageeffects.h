#pragma once
// Image effects: vertical flip and bilinear scaling of pictures (masks
// included: a picture's mask is flipped or scaled with it).

#include <memory>

namespace fw {

class Picture;

struct FlipEffect {
  // A new picture, top and bottom exchanged.
  static std::shared_ptr<Picture> ApplyVertical(const Picture& source);
};

struct ScaleEffect {
  // A new picture of width x height, bilinearly interpolated.
  static std::shared_ptr<Picture> BilinearScale(const Picture& source, int width, int height);
};

}  // namespace fw
