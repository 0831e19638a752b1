#pragma once
// A picture scaled down to the room its label has, proportions kept, never
// enlarged.

#include <QImage>
#include <QLabel>

class FitLabel : public QLabel {
 public:
  explicit FitLabel(QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  QSize ImageSize() const { return image_.size(); }
  const QImage& Image() const { return image_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Rescale();
  QImage image_;
};

// The largest size an image is shown at in `box`, keeping its proportions.
QSize FitWithin(QSize image, QSize box);
