#include "framework/rectangle.h"

#include <QPainter>
#include <QWidget>

namespace fw {

namespace {
class QtRectangle : public QWidget, public detail::WidgetLink {
 public:
  QtRectangle(QWidget* parent, Rectangle* o) : QWidget(parent), owner(o) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
  }
  Rectangle* owner;
  void Detach() override { owner = nullptr; }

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

void Rectangle::Event_Open() {
  if (onOpen) onOpen(*this);
}

}  // namespace fw
