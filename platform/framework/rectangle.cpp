/*
 * Paints a filled rectangle with an optional border on a plain QWidget. The setters store their
 * value and call Refresh, and paintEvent reads colours and width from the owner, so the widget
 * keeps no copy of them.
 */
#include "framework/rectangle.h"

#include <QPainter>
#include <QWidget>

#include "framework/control_widget.h"

namespace fw {

namespace {
class QtRectangle : public detail::ControlWidget<QWidget, Rectangle> {
 public:
  QtRectangle(QWidget* parent, Rectangle* o) : ControlWidget(parent, o) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!owner) return;
    QPainter p(this);
    auto f = owner->FillColor();
    p.fillRect(rect(), QColor(f.Red, f.Green, f.Blue));
    if (owner->BorderWidth() > 0) {
      auto b = owner->BorderColor();
      int w = owner->BorderWidth();
      p.setPen(QPen(QColor(b.Red, b.Green, b.Blue), w));
      p.setBrush(Qt::NoBrush);
      // The pen is centred on the outline, hence the inset by half its width: at width 100 and w 4
      // the outline runs from 2 to 98 and the stroke stays within 0 to 100.
      p.drawRect(QRectF(w / 2.0, w / 2.0, width() - w, height() - w));
    }
  }
};
}  // namespace

Rectangle::Rectangle() = default;
Rectangle::~Rectangle() = default;

void Rectangle::CreateWidget(QWidget* parent) {
  SetWidget(new QtRectangle(parent, this));
}

void Rectangle::FillColor(Color c) {
  Live();
  fill_ = c;
  Refresh();
}
void Rectangle::BorderColor(Color c) {
  Live();
  border_ = c;
  Refresh();
}
void Rectangle::BorderWidth(int w) {
  Live();
  borderWidth_ = w;
  Refresh();
}

}  // namespace fw
