/*
 * Stores the state of a control apart from its Qt widget, so that reading works with or without
 * one. The setters call Live first, which throws before anything changes, then store the value and
 * pass it to the widget if there is one. SetWidget replays the stored state onto a new widget, and
 * WindowClosed cuts the link in both directions.
 */
#include "framework/control.h"

#include <QCursor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "framework/errors.h"
#include "framework/mousecursor.h"
#include "framework/window.h"

namespace fw {

Control::Control() = default;
Control::~Control() = default;

std::shared_ptr<fw::Window> Control::Window() const {
  return window_.lock();
}

fw::Window& Control::OwnerWindow() const {
  auto w = window_.lock();
  if (!w) throw NilObjectException("control has no window");
  return *w;
}

void Control::Live() const {
  if (!attached_) return;
  if (window_.expired()) throw NilObjectException("control of a window that is gone");
  // Reached only after the expiry check, because the raw pointer dangles once the window is gone.
  auto state = windowRaw_->GetState();
  if (state == fw::Window::State::Closed || state == fw::Window::State::Abandoned)
    throw NilObjectException("control of a closed window");
}

void Control::AttachTo(fw::Window& window, std::string name, int index) {
  window_ = window.weak_from_this();
  windowRaw_ = &window;
  attached_ = true;
  name_ = std::move(name);
  index_ = index;
}

void Control::WindowClosed() {}

struct RectControl::Impl {
  // Becomes null by itself when Qt deletes the widget, so Widget() does not return a dangling
  // pointer.
  QPointer<QWidget> widget;
};

RectControl::RectControl() : impl_(std::make_unique<Impl>()) {}

// Clears both ways back from the widget to its control: the pointer in the property and the one
// behind WidgetLink. The widget itself is not deleted.
static void DetachWidget(QWidget* w) {
  if (!w) return;
  w->setProperty("fwControl", QVariant());
  if (auto* link = dynamic_cast<detail::WidgetLink*>(w)) link->Detach();
}

RectControl::~RectControl() {
  DetachWidget(impl_->widget);
}

QWidget* RectControl::Widget() const {
  return impl_->widget.data();
}

void RectControl::SetWidget(QWidget* w) {
  if (impl_->widget && impl_->widget != w) DetachWidget(impl_->widget);
  impl_->widget = w;
  if (!w) return;
  // Converted to Control* before it becomes void*, so whoever reads the property must cast back to
  // exactly Control*.
  w->setProperty("fwControl", QVariant::fromValue<void*>(static_cast<Control*>(this)));
  ApplyGeometry();
  w->setToolTip(QString::fromStdString(helpTag_));
  ApplyFont();
  ApplyEnabled();
  if (cursor_) w->setCursor(cursor_->ToQCursor());
  // Comes last, so the widget appears with its geometry, font and enabled state already in place.
  w->setVisible(Shown());
}

void RectControl::WindowClosed() {
  DetachWidget(impl_->widget);
  impl_->widget = nullptr;
}

void RectControl::ApplyGeometry() {
  // Only the widget gets the clamped size. A width of 30 shrunk by 50 is stored as -20 and shown
  // as 0, and growing by 50 brings back 30.
  if (auto* w = Widget()) w->setGeometry(left_, top_, std::max(width_, 0), std::max(height_, 0));
}

void RectControl::Left(int v) {
  Live();
  left_ = v;
  ApplyGeometry();
}
void RectControl::Top(int v) {
  Live();
  top_ = v;
  ApplyGeometry();
}
void RectControl::Width(int v) {
  Live();
  width_ = v;
  ApplyGeometry();
}
void RectControl::Height(int v) {
  Live();
  height_ = v;
  ApplyGeometry();
}
void RectControl::SetBounds(int left, int top, int width, int height) {
  Live();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  ApplyGeometry();
}

void RectControl::SetLocks(bool left, bool top, bool right, bool bottom) {
  Live();
  lockLeft_ = left;
  lockTop_ = top;
  lockRight_ = right;
  lockBottom_ = bottom;
}

// Takes the change in window size. With left 10, width 100 and dw 40, both side locks give width
// 140, the right lock alone gives left 50, and otherwise nothing moves horizontally.
void RectControl::ApplyAnchors(int dw, int dh) {
  if (dw) {
    if (lockLeft_ && lockRight_)
      width_ += dw;
    else if (lockRight_)
      left_ += dw;
  }
  if (dh) {
    if (lockTop_ && lockBottom_)
      height_ += dh;
    else if (lockBottom_)
      top_ += dh;
  }
  ApplyGeometry();
}

void RectControl::Visible(bool v) {
  Live();
  visible_ = v;
  ApplyVisible();
}

void RectControl::Parent(const std::shared_ptr<RectControl>& parent) {
  Live();
  // Walks up from the proposed parent; meeting this control would mean a cycle, on which Shown
  // would recurse without end. A null parent passes both checks.
  for (auto p = parent; p; p = p->Parent())
    if (p.get() == this) throw OutOfBoundsException("a control cannot contain itself");
  if (parent && parent->Window() != Window())
    throw OutOfBoundsException("the parent belongs to another window");
  parent_ = parent;
  ApplyVisible();
}

bool RectControl::Shown() const {
  if (!visible_) return false;
  auto p = Parent();
  // A parent that no longer exists counts as none, so the control then depends on its own flag
  // alone.
  return !p || p->Shown();
}

// Parent sets no Qt parent, so Qt does not hide contained controls along with this one. Each
// direct child is updated here and does the same for its own children.
void RectControl::ApplyVisible() {
  if (auto* w = Widget()) w->setVisible(Shown());
  auto window = Window();
  if (!window) return;
  for (const auto& c : window->Controls())
    if (auto r = std::dynamic_pointer_cast<RectControl>(c); r && r->Parent().get() == this)
      r->ApplyVisible();
}

void RectControl::Enabled(bool v) {
  Live();
  enabled_ = v;
  ApplyEnabled();
}

void RectControl::ApplyEnabled() {
  if (auto* w = Widget()) w->setEnabled(enabled_);
}

void RectControl::HelpTag(const std::string& v) {
  Live();
  helpTag_ = v;
  if (auto* w = Widget()) w->setToolTip(QString::fromStdString(v));
}

void RectControl::MouseCursor(std::shared_ptr<fw::MouseCursor> cursor) {
  Live();
  cursor_ = std::move(cursor);
  if (auto* w = Widget()) {
    if (cursor_)
      w->setCursor(cursor_->ToQCursor());
    else
      w->unsetCursor();
  }
}

void RectControl::TextFont(const std::string& name) {
  Live();
  font_.Name = name;
  ApplyFont();
}
void RectControl::TextSize(double size) {
  Live();
  font_.Size = size;
  ApplyFont();
}
void RectControl::Bold(bool v) {
  Live();
  font_.Bold = v;
  ApplyFont();
}
void RectControl::Italic(bool v) {
  Live();
  font_.Italic = v;
  ApplyFont();
}
void RectControl::Underline(bool v) {
  Live();
  font_.Underline = v;
  ApplyFont();
}
void RectControl::SetFont(const fw::Font& font) {
  Live();
  font_ = font;
  ApplyFont();
}

void RectControl::ApplyFont() {
  if (auto* w = Widget()) w->setFont(ToQFont(font_));
}

void RectControl::Refresh(bool now) {
  Live();
  if (auto* w = Widget()) {
    // repaint draws before it returns, while update queues the work and lets Qt merge several
    // requests into one.
    if (now)
      w->repaint();
    else
      w->update();
  }
}

void RectControl::SetFocus() {
  Live();
  if (auto* w = Widget()) w->setFocus(Qt::OtherFocusReason);
}

bool RectControl::HasFocus() const {
  auto* w = Widget();
  return w && w->hasFocus();
}

}  // namespace fw
