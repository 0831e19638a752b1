#include "framework/canvas.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "framework/errors.h"
#include "framework/graphics.h"
#include "framework/keys.h"
#include "framework/picture.h"
#include "framework/window.h"

namespace fw {

namespace {

class QtCanvas : public QWidget, public detail::WidgetLink {
 public:
  QtCanvas(QWidget* parent, Canvas* o) : QWidget(parent), owner(o) { setMouseTracking(true); }
  Canvas* owner;
  void Detach() override { owner = nullptr; }
  bool captured = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!owner) return;
    auto keep = owner->shared_from_this();
    QPainter p(this);
    Graphics g(&p, width(), height());
    if (auto b = owner->Backdrop()) g.DrawPicture(*b, 0, 0);
    Dispatch([&] { owner->Event_Paint(g); });
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (!owner) return;
    auto keep = owner->shared_from_this();
    auto pos = e->position().toPoint();
    if (owner->AcceptFocus()) setFocus(Qt::MouseFocusReason);
    captured = Dispatch([&] { return owner->Event_MouseDown(pos.x(), pos.y()); });
    if (!captured) {
      e->ignore();  // on to the window
      return;
    }
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!owner) return;
    auto keep = owner->shared_from_this();
    auto pos = e->position().toPoint();
    if (captured && (e->buttons() & Qt::LeftButton))
      Dispatch([&] { owner->Event_MouseDrag(pos.x(), pos.y()); });
    else
      Dispatch([&] { owner->Event_MouseMove(pos.x(), pos.y()); });
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!captured) {
      e->ignore();
      return;
    }
    captured = false;
    if (!owner) return;
    auto keep = owner->shared_from_this();
    auto pos = e->position().toPoint();
    Dispatch([&] { owner->Event_MouseUp(pos.x(), pos.y()); });
  }
  void enterEvent(QEnterEvent*) override {
    if (!owner) return;
    auto keep = owner->shared_from_this();
    Dispatch([&] { owner->Event_MouseEnter(); });
  }
  void leaveEvent(QEvent*) override {
    if (!owner) return;
    auto keep = owner->shared_from_this();
    Dispatch([&] { owner->Event_MouseExit(); });
  }
  void focusInEvent(QFocusEvent*) override {
    if (!owner) return;
    auto keep = owner->shared_from_this();
    Dispatch([&] { owner->Event_GotFocus(); });
  }
  void focusOutEvent(QFocusEvent*) override {
    if (!owner) return;
    auto keep = owner->shared_from_this();
    Dispatch([&] { owner->Event_LostFocus(); });
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!owner) return;
    auto keep = owner->shared_from_this();
    detail::RouteKey(owner, owner->Window().get(), e, nullptr, nullptr);
  }
};

}  // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

void Canvas::CreateWidget(QWidget* parent) {
  auto* c = new QtCanvas(parent, this);
  c->setFocusPolicy(acceptFocus_ ? Qt::StrongFocus : Qt::NoFocus);
  SetWidget(c);
}

void Canvas::AcceptFocus(bool v) {
  Live();
  acceptFocus_ = v;
  if (auto* w = Widget()) w->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus);
}

void Canvas::Backdrop(std::shared_ptr<Picture> p) {
  Live();
  backdrop_ = std::move(p);
  Refresh();
}

void Canvas::Event_Paint(Graphics& g) {
  if (onPaint) onPaint(*this, g);
}
bool Canvas::Event_MouseDown(int x, int y) {
  return onMouseDown ? onMouseDown(*this, x, y) : false;
}
void Canvas::Event_MouseUp(int x, int y) {
  if (onMouseUp) onMouseUp(*this, x, y);
}
void Canvas::Event_MouseDrag(int x, int y) {
  if (onMouseDrag) onMouseDrag(*this, x, y);
}
void Canvas::Event_MouseMove(int x, int y) {
  if (onMouseMove) onMouseMove(*this, x, y);
}
void Canvas::Event_MouseEnter() {
  if (onMouseEnter) onMouseEnter(*this);
}
void Canvas::Event_MouseExit() {
  if (onMouseExit) onMouseExit(*this);
}
bool Canvas::Event_KeyDown(const std::string& key) {
  return onKeyDown ? onKeyDown(*this, key) : false;
}
void Canvas::Event_GotFocus() {
  if (onGotFocus) onGotFocus(*this);
}
void Canvas::Event_LostFocus() {
  if (onLostFocus) onLostFocus(*this);
}
void Canvas::Event_Open() {
  if (onOpen) onOpen(*this);
}

}  // namespace fw
