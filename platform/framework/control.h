#pragma once
// Base of every member a window creates, visual or not.
//
// A control has a name, an index (its place in a control array, -1 when it is
// not in one) and the window that owns it. Controls are shared objects: code
// may keep one after its window closed (or that was never constructed):
// changing or acting on a visual control then raises NilObjectException (the
// catch-all convention discards it), as looking it up in the window does;
// reading it gives its last values.
//
// Events are virtual methods named Event_<Name>. The base implementation
// raises the owner's handler (on<Name>) with the control as sender
// (RaiseHandler, handler.h); a subclass that overrides the event hides it from
// the owner. The Qt widget behind a control raises its events through
// ControlWidget (control_widget.h).

#include <functional>
#include <memory>
#include <string>

#include "framework/color.h"
#include "framework/font.h"

class QWidget;
class QKeyEvent;

namespace fw {

class Window;
class MouseCursor;

namespace detail {
// Implemented by the Qt widgets behind controls: the control is gone (or its
// window closed) and the widget must not call it any more.
class WidgetLink {
 public:
  virtual ~WidgetLink() = default;
  virtual void Detach() = 0;
};
}  // namespace detail

class Control : public std::enable_shared_from_this<Control> {
 public:
  Control();
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  int Index() const { return index_; }
  // The owning window; null for a control that belongs to none or whose
  // window is gone.
  std::shared_ptr<fw::Window> Window() const;
  // The owning window, or NilObjectException.
  fw::Window& OwnerWindow() const;
  // Whether the control was created by a window (which may be gone now).
  bool Attached() const { return attached_; }

  // The (empty) constructor every control runs when its window creates it.
  virtual void Constructor() {}

  // Raised by the window's complete-construction step, in creation order.
  virtual void Event_Open() {}
  virtual void Event_Close() {}

  // Raises NilObjectException when the control's window has closed, was
  // never constructed or is gone (a control without a window is always live).
  void Live() const;

  // Framework internals.
  void AttachTo(fw::Window& window, std::string name, int index);
  virtual void CreateWidget(QWidget* parent) { (void)parent; }
  virtual void WindowClosed();

 private:
  std::string name_;
  int index_ = -1;
  bool attached_ = false;
  std::weak_ptr<fw::Window> window_;
  fw::Window* windowRaw_ = nullptr;  // valid while window_ has not expired
};

// A control with a place on screen.
class RectControl : public Control {
 public:
  RectControl();
  ~RectControl() override;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Left(int v);
  void Top(int v);
  void Width(int v);
  void Height(int v);
  void SetBounds(int left, int top, int width, int height);

  // Anchors: the window edges the control keeps its distance to.
  bool LockLeft() const { return lockLeft_; }
  bool LockTop() const { return lockTop_; }
  bool LockRight() const { return lockRight_; }
  bool LockBottom() const { return lockBottom_; }
  void LockLeft(bool v) {
    Live();
    lockLeft_ = v;
  }
  void LockTop(bool v) {
    Live();
    lockTop_ = v;
  }
  void LockRight(bool v) {
    Live();
    lockRight_ = v;
  }
  void LockBottom(bool v) {
    Live();
    lockBottom_ = v;
  }
  void SetLocks(bool left, bool top, bool right, bool bottom);

  bool Visible() const { return visible_; }
  void Visible(bool v);
  // The control that contains this one; null when it is the window itself.
  // Positions stay window coordinates. A control inside a hidden parent is
  // not shown (its own Visible is kept). A parent of another window, the
  // control itself or one of its own children is refused
  // (OutOfBoundsException).
  std::shared_ptr<RectControl> Parent() const { return parent_.lock(); }
  void Parent(const std::shared_ptr<RectControl>& parent);
  // Visible, and so are all its parents.
  bool Shown() const;
  bool Enabled() const { return enabled_; }
  void Enabled(bool v);
  const std::string& HelpTag() const { return helpTag_; }
  void HelpTag(const std::string& v);

  // Cursor while the pointer is over the control; null for the default arrow.
  std::shared_ptr<fw::MouseCursor> MouseCursor() const { return cursor_; }
  void MouseCursor(std::shared_ptr<fw::MouseCursor> cursor);

  const fw::Font& TextFont() const { return font_; }
  void TextFont(const std::string& name);
  void TextSize(double size);
  void Bold(bool v);
  void Italic(bool v);
  void Underline(bool v);
  void SetFont(const fw::Font& font);
  bool Bold() const { return font_.Bold; }
  bool Italic() const { return font_.Italic; }

  // Asks for a repaint; immediately when `now` is true.
  virtual void Refresh(bool now = false);
  void SetFocus();
  bool HasFocus() const;

  // The Qt widget while the window is open, else null.
  QWidget* Widget() const;

  // Key routing (keys.h): the control's KeyDown event, and whether the Qt
  // widget handles a key itself.
  virtual bool RaiseKeyDown(const std::string& key) {
    (void)key;
    return false;
  }
  virtual bool OwnsKey(const QKeyEvent& e) const {
    (void)e;
    return false;
  }

  // Applies the window's resize to the anchored bounds.
  void ApplyAnchors(int dw, int dh);
  void WindowClosed() override;

 protected:
  void SetWidget(QWidget* w);
  virtual void ApplyFont();
  virtual void ApplyEnabled();
  void ApplyGeometry();

  fw::Font font_;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int left_ = 0, top_ = 0, width_ = 100, height_ = 20;
  bool lockLeft_ = true, lockTop_ = true, lockRight_ = false, lockBottom_ = false;
  bool visible_ = true, enabled_ = true;
  std::weak_ptr<RectControl> parent_;
  void ApplyVisible();
  std::string helpTag_;
  std::shared_ptr<fw::MouseCursor> cursor_;
};

}  // namespace fw
