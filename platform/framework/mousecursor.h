#pragma once
// A mouse cursor: a standard shape or a picture with a hot spot.

#include <memory>

class QCursor;

namespace fw {

class Picture;

class MouseCursor {
 public:
  enum class Shape { Arrow, PointingHand, IBeam, Wait, Cross };

  explicit MouseCursor(Shape shape = Shape::Arrow);
  MouseCursor(const Picture& image, int hotX, int hotY);
  ~MouseCursor();

  QCursor ToQCursor() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The application-wide cursor; null restores the controls' own cursors.
void SetAppCursor(const std::shared_ptr<MouseCursor>& cursor);

}  // namespace fw
