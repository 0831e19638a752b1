/*
 * Paints a control and turns its mouse, focus and key input into the owner's events. The Qt widget
 * forwards what it receives through RaiseEvent, and a press that Event_MouseDown accepts sets a
 * flag that steers the later moves and the release. The settings live in the Canvas, so they can
 * be made before a widget exists and CreateWidget applies them.
 */
#include "framework/canvas.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "framework/control_widget.h"
#include "framework/errors.h"
#include "framework/graphics.h"
#include "framework/keys.h"
#include "framework/picture.h"
#include "framework/window.h"

namespace fw {

namespace {

class QtCanvas : public detail::ControlWidget<QWidget, Canvas> {
 public:
  // Without tracking Qt reports moves only while a button is down, and MouseMove would stay silent
  // during plain hovering.
  QtCanvas(QWidget* parent, Canvas* o) : ControlWidget(parent, o) { setMouseTracking(true); }
  bool captured = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!owner) return;
    QPainter p(this);
    Graphics g(&p, width(), height());
    // Drawn first, so that Paint lands on top of it.
    if (auto b = owner->Backdrop()) g.DrawPicture(*b, 0, 0);
    RaiseEvent(&Canvas::Event_Paint, g);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (!owner) return;
    auto keep = owner->shared_from_this();  // across the focus change
    auto pos = e->position().toPoint();
    if (owner->AcceptFocus()) setFocus(Qt::MouseFocusReason);
    // If the focus change detached the control, RaiseEvent returns false and the press goes on to
    // the window.
    captured = RaiseEvent(&Canvas::Event_MouseDown, pos.x(), pos.y());
    if (!captured) {
      e->ignore();  // on to the window
      return;
    }
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    auto pos = e->position().toPoint();
    if (captured && (e->buttons() & Qt::LeftButton))
      RaiseEvent(&Canvas::Event_MouseDrag, pos.x(), pos.y());
    else
      RaiseEvent(&Canvas::Event_MouseMove, pos.x(), pos.y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!captured) {
      e->ignore();
      return;
    }
    // Cleared before the event, so a nested event loop started by MouseUp does not still see a
    // captured press.
    captured = false;
    auto pos = e->position().toPoint();
    RaiseEvent(&Canvas::Event_MouseUp, pos.x(), pos.y());
  }
  void enterEvent(QEnterEvent*) override { RaiseEvent(&Canvas::Event_MouseEnter); }
  void leaveEvent(QEvent*) override { RaiseEvent(&Canvas::Event_MouseExit); }
  void focusInEvent(QFocusEvent*) override { RaiseEvent(&Canvas::Event_GotFocus); }
  void focusOutEvent(QFocusEvent*) override { RaiseEvent(&Canvas::Event_LostFocus); }
  // False because the canvas leaves no key to the Qt base class.
  void keyPressEvent(QKeyEvent* e) override { RouteKeyPress(e, false); }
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

}  // namespace fw
