/*
 * Wraps a Qt cursor, made from a standard shape or a picture, and can set one for the whole
 * application. Qt's cursor type stays inside Impl, so the header needs just a forward declaration.
 */
#include "framework/mousecursor.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>

#include "framework/picture.h"

namespace fw {

struct MouseCursor::Impl {
  QCursor cursor;
};

static Qt::CursorShape ToShape(MouseCursor::Shape s) {
  switch (s) {
    case MouseCursor::Shape::PointingHand:
      return Qt::PointingHandCursor;
    case MouseCursor::Shape::IBeam:
      return Qt::IBeamCursor;
    case MouseCursor::Shape::Wait:
      return Qt::WaitCursor;
    case MouseCursor::Shape::Cross:
      return Qt::CrossCursor;
    default:
      return Qt::ArrowCursor;
  }
}

MouseCursor::MouseCursor(Shape shape) : impl_(std::make_unique<Impl>()) {
  impl_->cursor = QCursor(ToShape(shape));
}

MouseCursor::MouseCursor(const Picture& image, int hotX, int hotY)
    : impl_(std::make_unique<Impl>()) {
  impl_->cursor = QCursor(QPixmap::fromImage(image.Composited()), hotX, hotY);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
MouseCursor::~MouseCursor() = default;

QCursor MouseCursor::ToQCursor() const {
  return impl_->cursor;
}

// Qt keeps override cursors on a stack. Emptying it first means repeated calls replace the cursor
// instead of piling up, and null leaves none set.
void SetAppCursor(const std::shared_ptr<MouseCursor>& cursor) {
  if (!QApplication::instance()) return;
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (cursor) QApplication::setOverrideCursor(cursor->ToQCursor());
}

}  // namespace fw
