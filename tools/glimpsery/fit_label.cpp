/*
 * Keeps the full picture beside the scaled pixmap and scales from the full one at every resize, so
 * shrinking and growing the window loses no detail.
 */
#include "fit_label.h"

#include <QPixmap>
#include <QResizeEvent>

QSize FitWithin(QSize image, QSize box) {
  if (image.isEmpty()) return {};
  if (image.width() <= box.width() && image.height() <= box.height()) return image;
  // Rounding can bring a thin side to zero: 1000 x 1 in a 100 x 100 box scales to 100 x 0, which
  // is raised to 100 x 1.
  return image.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

FitLabel::FitLabel(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  // Otherwise the pixmap's own size would feed the layout and keep the window from shrinking below
  // it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  setMinimumSize(1, 1);
}

void FitLabel::SetImage(const QImage& image) {
  image_ = image;
  Rescale();
}

void FitLabel::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  Rescale();
}

void FitLabel::Rescale() {
  if (image_.isNull()) {
    clear();
    return;
  }
  const QSize room = contentsRect().size();
  const QSize shown = FitWithin(image_.size(), room.isEmpty() ? image_.size() : room);
  setPixmap(QPixmap::fromImage(shown == image_.size() ? image_
                                                      : image_.scaled(shown, Qt::KeepAspectRatio,
                                                                      Qt::SmoothTransformation)));
}
