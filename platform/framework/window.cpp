/*
 * Puts top-level windows on Qt widgets: each Window drives a WindowWidget that holds an optional
 * menu bar and a ContentWidget. Qt events enter through those widgets, which find the Window
 * through their owner pointer and hand it the event, while changes made in code go from the Window
 * to the widget. A registry of windows keeps them alive while they are built or open and records
 * their stacking order. State moves from Building to Open to Closed, or from Building to
 * Abandoned, and most operations check it first because handlers may close the window in mid-call.
 * Closing clears the owner pointers before the widgets go, so late Qt events find no window.
 */
#include "framework/window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <algorithm>

#include "framework/application.h"
#include "framework/control.h"
#include "framework/graphics.h"
#include "framework/keys.h"
#include "framework/menu.h"
#include "framework/pushbutton.h"
#include "framework/text.h"
#include "framework/thread.h"
#include "framework/window_widgets.h"

namespace fw {

namespace {

// One list owns and the other only orders: a window stays alive through live, while order may hold
// expired entries until the next Remove or ToFront sweeps them out.
struct Registry {
  // Windows being built or open; holds them alive while they are.
  std::vector<std::shared_ptr<Window>> live;
  // Open windows, front first.
  std::vector<std::weak_ptr<Window>> order;

  static Registry& Get() {
    static Registry r;
    return r;
  }
  // Erasing from live may drop the last reference, so a caller that still uses the window
  // afterwards must hold its own, as DoClose does with self.
  void Remove(Window* w) {
    std::erase_if(live, [w](const auto& p) { return p.get() == w; });
    std::erase_if(order, [w](const auto& p) {
      auto s = p.lock();
      return !s || s.get() == w;
    });
  }
  // Takes out any earlier entry before inserting, so a window is listed once: with A, B, C in
  // order, bringing C forward gives C, A, B.
  void ToFront(const std::shared_ptr<Window>& w) {
    std::erase_if(order, [&](const auto& p) {
      auto s = p.lock();
      return !s || s == w;
    });
    order.insert(order.begin(), w);
  }
};

}  // namespace

namespace detail {

void ReleaseAllWindows() {
  auto& r = Registry::Get();
  // The list is moved out first, so the loop walks a private copy that still owns the windows
  // while their widgets are deleted.
  auto live = std::move(r.live);
  r.live.clear();
  r.order.clear();
  for (auto& w : live) {
    // A window parented to another by ShowWithin loses its widget when the parent's is deleted;
    // the QPointer behind TopWidget then reads null and the window is skipped here.
    if (auto* t = static_cast<WindowWidget*>(w->TopWidget())) {
      t->owner = nullptr;
      t->content->owner = nullptr;
      for (auto& c : w->Controls()) c->WindowClosed();
      delete t;
    }
  }
}

void RegisterBuilding(const std::shared_ptr<Window>& w) {
  Registry::Get().live.push_back(w);
}

// Searches in creation order, so the oldest match wins. Building windows count as well: a
// constructor that asks for the instance of its own class gets the window under construction and
// not a second one.
std::shared_ptr<Window> FindOpenInstance(bool (*isType)(const Window&)) {
  for (auto& w : Registry::Get().live) {
    auto s = w->GetState();
    if ((s == Window::State::Open || s == Window::State::Building) && isType(*w)) return w;
  }
  return nullptr;
}

// ---- widgets ----

WindowWidget::WindowWidget(Window* o) : QWidget(nullptr), owner(o) {
  // The Window decides when its widget goes, in DoClose or the destructor; Qt must not delete it
  // on a close event.
  setAttribute(Qt::WA_DeleteOnClose, false);
  content = new ContentWidget(this, o);
}

// Asks for the bar's own hidden flag and not whether it is on screen, so the height can be
// computed before the window is first shown.
int WindowWidget::MenuBarHeight() const {
  return menuBar && !menuBar->isHidden() ? menuBar->sizeHint().height() : 0;
}

// The window's Width and Height describe the content area alone. With a bar 24 high, a widget 324
// high leaves 300 for the content; the lower bound of 0 covers a widget shorter than its bar.
void WindowWidget::LayoutChildren() {
  int top = 0;
  if (int h = MenuBarHeight()) {
    menuBar->setGeometry(0, 0, width(), h);
    top = h;
  }
  content->setGeometry(0, top, width(), std::max(0, height() - top));
}

// The Qt event is refused every time, so Qt never hides the widget by itself. The real closing
// runs through OnQtClose, where Event_CancelClose may veto it.
void WindowWidget::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (owner) {
    auto keep = owner->shared_from_this();
    Dispatch([&] { owner->OnQtClose(); });
  }
}

void WindowWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutChildren();
}

bool WindowWidget::event(QEvent* e) {
  if (owner && (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)) {
    // A handler may close the window and drop the last outside reference; keep holds the object
    // until the event has been delivered. The other event methods do the same.
    auto keep = owner->shared_from_this();
    bool active = e->type() == QEvent::WindowActivate;
    Dispatch([&] { owner->OnQtActivation(active); });
  }
  return QWidget::event(e);
}

void WindowWidget::keyPressEvent(QKeyEvent* e) {
  if (!owner) return QWidget::keyPressEvent(e);
  auto keep = owner->shared_from_this();
  RouteKey(nullptr, owner, e, nullptr, nullptr);
  // Accepted whatever RouteKey did with it, so Qt does not offer the key to a parent widget as
  // well.
  e->accept();
}

ContentWidget::ContentWidget(QWidget* parent, Window* o) : QWidget(parent), owner(o) {
  setFocusPolicy(Qt::NoFocus);
}

void ContentWidget::paintEvent(QPaintEvent*) {
  if (!owner) return;
  QPainter p(this);
  // The background goes down before Event_Paint so that the handler draws on top of it.
  if (owner->HasBackColor()) {
    auto c = owner->BackColor();
    p.fillRect(rect(), QColor(c.Red, c.Green, c.Blue));
  }
  Graphics g(&p, width(), height());
  auto keep = owner->shared_from_this();
  Dispatch([&] { owner->Event_Paint(g); });
}

void ContentWidget::mousePressEvent(QMouseEvent* e) {
  if (!owner) return;
  auto keep = owner->shared_from_this();
  auto pos = e->position().toPoint();
  // The result of Event_MouseDown decides whether the matching release is reported: after false,
  // mouseReleaseEvent drops it and Event_MouseUp is not raised.
  mouseCaptured = Dispatch([&] { return owner->Event_MouseDown(pos.x(), pos.y()); });
}

void ContentWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (!owner || !mouseCaptured) return;
  mouseCaptured = false;
  auto keep = owner->shared_from_this();
  auto pos = e->position().toPoint();
  Dispatch([&] { owner->Event_MouseUp(pos.x(), pos.y()); });
}

void ContentWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!owner) return;
  auto keep = owner->shared_from_this();
  // This widget's size already excludes the menu bar, so it can be compared directly with the
  // window's width_ and height_.
  Dispatch([&] { owner->OnQtResize(width(), height()); });
}

void ContentWidget::keyPressEvent(QKeyEvent* e) {
  if (!owner) return QWidget::keyPressEvent(e);
  auto keep = owner->shared_from_this();
  RouteKey(nullptr, owner, e, nullptr, nullptr);
  e->accept();
}

void ContentWidget::dragEnterEvent(QDragEnterEvent* e) {
  // Checks only that there are URLs; dropEvent keeps the local files among them and raises nothing
  // when none are left.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void ContentWidget::dropEvent(QDropEvent* e) {
  if (!owner) return;
  std::vector<std::filesystem::path> items;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) items.emplace_back(u.toLocalFile().toStdString());
  if (items.empty()) return;
  e->acceptProposedAction();
  auto keep = owner->shared_from_this();
  Dispatch([&] { owner->Event_DropObject(items, 0); });
}

}  // namespace detail

// ---- Window ----

struct Window::Impl {
  // Becomes null by itself when Qt deletes the widget, for instance together with a parent widget,
  // so users test it before each use.
  QPointer<detail::WindowWidget> top;
  // Points at loops that live on the stack of ShowModalHere; each is erased there before it goes
  // out of scope.
  std::vector<QEventLoop*> modalLoops;
  // Set while DoClose runs, so a Close or CloseNow called from a close handler returns at once.
  bool closing = false;
  // Weak, so a dialog does not keep its owner alive. PlaceForShow uses it as the window to be
  // placed over.
  std::weak_ptr<Window> modalOwner;
  std::weak_ptr<Control> defaultButton;
};

Window::Window() : impl_(std::make_unique<Impl>()) {
  impl_->top = new detail::WindowWidget(this);
  impl_->top->resize(width_, height_);
  ApplyFlags();
  ApplySizeLimits();
}

Window::~Window() {
  if (!QCoreApplication::instance()) return;  // the widgets went with the application
  if (auto* t = impl_->top.data()) {
    t->owner = nullptr;
    t->content->owner = nullptr;
    t->hide();
    t->deleteLater();
  }
}

QWidget* Window::TopWidget() const {
  return impl_->top.data();
}

QWidget* Window::ContentWidget() const {
  return impl_->top ? impl_->top->content : nullptr;
}

// Building passes as well as Open, because controls are added and looked up during construction.
void Window::CheckUsable() const {
  if (state_ == State::Closed || state_ == State::Abandoned)
    throw NilObjectException("window is closed");
}

// The control is attached, listed and given its widget before its Constructor runs, so that code
// can already use its name, its window and its widget.
void Window::AddControl(const std::shared_ptr<Control>& c, const std::string& name, int index) {
  CheckUsable();
  c->AttachTo(*this, name, index);
  controls_.push_back(c);
  if (auto* content = ContentWidget()) c->CreateWidget(content);
  Dispatch([&] { c->Constructor(); });
}

void Window::RemoveControl(const std::shared_ptr<Control>& c) {
  std::erase(controls_, c);
  // The control is told the same as when the window closes, so a removed Timer stops and turns
  // itself off.
  c->WindowClosed();
}

// Both name and index must match; index -1, the default of Add and Get, stands for a control
// outside an array.
std::shared_ptr<Control> Window::Find(const std::string& name, int index) const {
  CheckUsable();
  for (auto& c : controls_)
    if (c->Index() == index && Equals(c->Name(), name)) return c;
  throw NilObjectException("no control " + name);
}

// Answers false for a closed or abandoned window where Find would throw, so it can be used to
// probe first.
bool Window::HasControl(const std::string& name, int index) const {
  if (state_ == State::Closed || state_ == State::Abandoned) return false;
  for (auto& c : controls_)
    if (c->Index() == index && Equals(c->Name(), name)) return true;
  return false;
}

void Window::CompleteConstruction() {
  if (state_ != State::Building) return;
  // Set before the events so that an Open handler can already close the window, which Close
  // permits only in state Open.
  state_ = State::Open;
  auto self = shared_from_this();
  // Iterates over a copy because an Open handler may add or remove controls. A control added
  // meanwhile gets no Event_Open from this loop.
  auto controls = controls_;
  for (auto& c : controls) {
    if (state_ != State::Open) return;
    Dispatch([&] { c->Event_Open(); });
  }
  if (state_ != State::Open) return;
  Dispatch([&] { Event_Open(); });
  if (state_ == State::Open && visible_) Show();
}

// Does nothing once CompleteConstruction has run, even if the window has closed since. Otherwise
// the registry lets go of the window, and it lives on only as long as the caller of New holds it.
void Window::EndConstructor() {
  if (state_ != State::Building) return;
  state_ = State::Abandoned;
  for (auto& c : controls_) c->WindowClosed();
  Registry::Get().Remove(this);
  if (auto* t = impl_->top.data()) t->hide();
}

// ---- properties ----

void Window::Title(const std::string& t) {
  title_ = t;
  if (impl_->top) impl_->top->setWindowTitle(QString::fromStdString(t));
}

// Until the first placement the stored value counts; afterwards the widget is asked, since the
// user may have moved the window without left_ being updated.
int Window::Left() const {
  return impl_->top && placed_ ? impl_->top->x() : left_;
}
int Window::Top() const {
  return impl_->top && placed_ ? impl_->top->y() : top_;
}

void Window::Left(int v) {
  left_ = v;
  if (impl_->top && placed_) impl_->top->move(v, Top());
}

void Window::Top(int v) {
  top_ = v;
  if (impl_->top && placed_) impl_->top->move(Left(), v);
}

void Window::Width(int v) {
  SetSize(v, height_);
}
void Window::Height(int v) {
  SetSize(width_, v);
}

void Window::SetSize(int w, int h) {
  int dw = w - width_, dh = h - height_;
  // Stored before the widget is resized, so the Qt resize event that follows finds no difference
  // in OnQtResize. Going from 300 to 400 wide moves the anchored controls by 100 once, not twice.
  width_ = w;
  height_ = h;
  for (auto& c : controls_)
    if (auto* r = dynamic_cast<RectControl*>(c.get())) r->ApplyAnchors(dw, dh);
  // Must come before the resize: a window that is not resizeable is pinned to its old size until
  // the limits change.
  ApplySizeLimits();
  if (auto* t = impl_->top.data()) {
    int extra = t->MenuBarHeight();
    t->resize(w, h + extra);
    t->LayoutChildren();
  }
  if ((dw || dh) && state_ == State::Open) {
    Dispatch([&] { Event_Resizing(); });
    Dispatch([&] { Event_Resized(); });
  }
}

void Window::OnQtResize(int w, int h) {
  int dw = w - width_, dh = h - height_;
  // Stops the echo of a SetSize; what passes is a size change that came from Qt, such as the user
  // dragging the border.
  if (!dw && !dh) return;
  width_ = w;
  height_ = h;
  for (auto& c : controls_)
    if (auto* r = dynamic_cast<RectControl*>(c.get())) r->ApplyAnchors(dw, dh);
  if (state_ == State::Open) {
    Dispatch([&] { Event_Resizing(); });
    Dispatch([&] { Event_Resized(); });
  }
}

void Window::ApplySizeLimits() {
  auto* t = impl_->top.data();
  if (!t) return;
  int extra = t->MenuBarHeight();
  if (!resizeable_) {
    t->setFixedSize(width_, height_ + extra);
  } else {
    // A size set in code overrides the limits: a width of 40 with a minimum of 64 lowers the
    // effective minimum to 40. The menu bar's height is added because the limits apply to the
    // whole widget.
    t->setMinimumSize(std::min(minW_, width_), std::min(minH_, height_) + extra);
    t->setMaximumSize(std::max(maxW_, width_), std::max(maxH_, height_) + extra);
  }
}

void Window::Frame(fw::Frame f) {
  frame_ = f;
  ApplyFlags();
}

void Window::BackColor(Color c) {
  backColor_ = c;
  hasBackColor_ = true;
  Refresh();
}

void Window::HasBackColor(bool v) {
  hasBackColor_ = v;
  Refresh();
}

void Window::CloseButton(bool v) {
  closeButton_ = v;
  ApplyFlags();
}
void Window::MinimizeButton(bool v) {
  minimizeButton_ = v;
  ApplyFlags();
}
void Window::MaximizeButton(bool v) {
  maximizeButton_ = v;
  ApplyFlags();
}
void Window::Resizeable(bool v) {
  resizeable_ = v;
  ApplyFlags();
  ApplySizeLimits();
}

void Window::Visible(bool v) {
  if (v)
    Show();
  else
    Hide();
}

void Window::ApplyFlags() {
  auto* t = impl_->top.data();
  if (!t) return;
  Qt::WindowFlags f;
  switch (frame_) {
    case fw::Frame::MovableModal:
    case fw::Frame::ModalDialog:
    case fw::Frame::Sheet:
      f = Qt::Dialog;
      break;
    case fw::Frame::Floating:
      f = Qt::Tool;
      break;
    case fw::Frame::GlobalFloating:
      f = Qt::Tool | Qt::WindowStaysOnTopHint;
      break;
    case fw::Frame::PlainBox:
    case fw::Frame::ShadowedBox:
    case fw::Frame::Rounded:
      f = Qt::Dialog | Qt::FramelessWindowHint;
      break;
    default:
      f = Qt::Window;
  }
  // With CustomizeWindowHint Qt shows only the title bar parts asked for, so each button must be
  // added explicitly below.
  f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (closeButton_) f |= Qt::WindowCloseButtonHint;
  if (minimizeButton_) f |= Qt::WindowMinimizeButtonHint;
  if (maximizeButton_ && resizeable_) f |= Qt::WindowMaximizeButtonHint;
  bool wasVisible = t->isVisible();
  // Changing the flags through setParent hides the widget, so it is done only for a real
  // difference, and a visible window is shown again.
  if (t->windowFlags() != f) {
    QWidget* parent = t->parentWidget();
    t->setParent(parent, f);
    if (wasVisible) t->show();
  }
}

void Window::MenuBar(std::shared_ptr<fw::MenuBar> bar) {
  menuBar_ = std::move(bar);
  if (auto* t = impl_->top.data()) detail::SyncMenuBar(*t, *this);
}

void Window::MenuBarVisible(bool v) {
  menuBarVisible_ = v;
  if (auto* t = impl_->top.data()) detail::SyncMenuBar(*t, *this);
}

// ---- showing ----

void Window::PlaceForShow(const std::shared_ptr<Window>& parent) {
  auto* t = impl_->top.data();
  // Placement happens once; later shows leave the window where the user or the code has put it.
  if (!t || placed_) return;
  placed_ = true;
  // The bar has to be in place first, since its height goes into the limits, the widget's size and
  // the centring below.
  detail::SyncMenuBar(*t, *this);
  ApplySizeLimits();
  int extra = t->MenuBarHeight();
  t->resize(width_, height_ + extra);
  t->LayoutChildren();
  QSize size = t->size();
  // Centring a 300 by 300 widget over a 1920 by 1080 area at the origin gives x = 810 and y = 390.
  auto centreOver = [&](QRect r) {
    t->move(r.x() + (r.width() - size.width()) / 2, r.y() + (r.height() - size.height()) / 2);
  };
  auto front = parent ? parent : FrontWindow();
  // A window cannot be placed relative to itself; with no other front window the cases below fall
  // back to the screen or to left_ and top_.
  if (front.get() == this) front = nullptr;
  QScreen* screen = QGuiApplication::primaryScreen();
  // A dialog left to the default placement opens over its owner, as the
  // desktops this layout was made for place dialogs, not in a corner.
  fw::Placement placement = placement_;
  const bool dialog = frame_ == fw::Frame::MovableModal || frame_ == fw::Frame::ModalDialog ||
                      frame_ == fw::Frame::Sheet;
  if (dialog && placement == fw::Placement::Default) placement = fw::Placement::ParentWindowCentred;
  switch (placement) {
    case fw::Placement::MainScreen:
      if (screen) centreOver(screen->availableGeometry());
      break;
    case fw::Placement::ParentWindow:
      if (front && front->TopWidget())
        t->move(front->TopWidget()->pos() + QPoint(20, 20));
      else
        t->move(left_, top_);
      break;
    case fw::Placement::ParentWindowCentred:
    case fw::Placement::FrontmostCentred:
      if (front && front->TopWidget())
        centreOver(front->TopWidget()->frameGeometry());
      else if (screen)
        centreOver(screen->availableGeometry());
      break;
    default:
      t->move(left_, top_);
  }
  KeepOnScreen();
}

// Moves the window so that it lies inside the usable area of its screen,
// title bar and borders included; a window larger than the area keeps its
// top-left corner inside it. Positions are those of the frame.
void Window::KeepOnScreen() {
  auto* t = impl_->top.data();
  if (!t) return;
  // Before the first show there is no frame and both geometries are equal, so an estimate is
  // added: a 300 by 300 widget counts as 312 by 338.
  QSize outer = t->frameGeometry().size();
  if (t->frameGeometry() == t->geometry() && !(t->windowFlags() & Qt::FramelessWindowHint))
    outer += QSize(2 * kFrameSide, kFrameTop + kFrameSide);  // the frame is added when shown
  const QPoint at = t->pos();
  // The centre may lie on no screen at all, and then the primary screen is used.
  QScreen* screen = QGuiApplication::screenAt(QRect(at, outer).center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The outer max lets the left edge win when the window is too wide. The + 1 is needed because
  // QRect's right is the last pixel inside: in an area 1920 wide from 0, a window 312 wide at 1800
  // moves to 1608.
  const int x = std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width()));
  const int y = std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height()));
  if (QPoint(x, y) != at) t->move(x, y);
}

void Window::Show() {
  // Recorded even while the window is being built, so that CompleteConstruction shows it later.
  visible_ = true;
  if (state_ != State::Open) return;
  auto* t = impl_->top.data();
  if (!t) return;
  auto self = shared_from_this();
  PlaceForShow(impl_->modalOwner.lock());
  if (fullScreen_)
    t->showFullScreen();
  else
    t->show();
  // The offscreen platform (tests) has no stacking order; it only warns.
  if (QGuiApplication::platformName() != "offscreen") t->raise();
  t->activateWindow();
  Registry::Get().ToFront(self);
}

// Does not end a ShowModal call that is waiting: its loop is told to quit in DoClose, not here.
void Window::Hide() {
  visible_ = false;
  if (auto* t = impl_->top.data()) t->hide();
}

void Window::ShowModal() {
  ShowModalWithin(nullptr);
}

void Window::ShowModalWithin(const std::shared_ptr<Window>& owner) {
  // Lets a Constructor show its own window modally: the Open events are raised first, and one of
  // them may already have closed the window.
  if (state_ == State::Building) CompleteConstruction();
  if (state_ != State::Open || detail::QuitCompleted()) return;
  auto self = shared_from_this();
  // The wait runs a nested event loop, which belongs on the main stack even when a cooperative
  // thread makes the call.
  RunOnMainStack([self, owner] { self->ShowModalHere(owner); });
}

void Window::ShowModalHere(const std::shared_ptr<Window>& owner) {
  // Checked again because a call from a thread reaches this point later, through the event loop,
  // and the window may have closed by then.
  if (state_ != State::Open || detail::QuitCompleted()) return;
  auto* t = impl_->top.data();
  if (!t) return;
  auto self = shared_from_this();
  // Set before Show, whose first placement reads it.
  if (owner) impl_->modalOwner = owner;
  if (t->windowModality() != Qt::ApplicationModal) {
    // Modality takes effect at a show. A window just shown and at once
    // unmapped and mapped again can be lost by the window manager (never
    // managed, never mapped), so it is shown modally as a new native window.
    if (t->isVisible()) {
      t->hide();
      t->ReleaseNativeWindow();
    }
    t->setWindowModality(Qt::ApplicationModal);
  }
  // Raised before Show so that IsModal, and with it FrontWindow, already treats the window as
  // modal when activation handlers run.
  ++modalDepth_;
  Show();
  QEventLoop loop;
  impl_->modalLoops.push_back(&loop);
  // A handler run during Show may have closed the window. Its quit would then have come before
  // exec and been lost, leaving the loop waiting for good.
  if (state_ == State::Open && !detail::QuitCompleted()) loop.exec();
  std::erase(impl_->modalLoops, &loop);
  --modalDepth_;
}

void Window::ShowWithin(const std::shared_ptr<Window>& parent, int facing) {
  (void)facing;
  auto* t = impl_->top.data();
  if (t && parent && parent->TopWidget() && parent.get() != this && state_ == State::Open) {
    if (t->parentWidget() != parent->TopWidget()) {
      // setParent hides the widget, so its visibility is noted first and restored afterwards.
      bool wasVisible = t->isVisible();
      t->setParent(parent->TopWidget(), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
      if (wasVisible) t->show();
    }
    impl_->modalOwner = parent;
  }
  Show();
}

void Window::Close() {
  if (state_ != State::Open || impl_->closing) return;
  auto self = shared_from_this();
  // True from the handler is a veto and leaves the window untouched.
  if (Dispatch([&] { return Event_CancelClose(false); })) return;
  DoClose(true);
}

// Skips only the question: the Close events of the window and its controls are still raised.
void Window::CloseNow() {
  if (state_ != State::Open || impl_->closing) return;
  auto self = shared_from_this();
  DoClose(true);
}

void Window::OnQtClose() {
  Close();
}

void Window::DoClose(bool raiseClose) {
  auto self = shared_from_this();
  impl_->closing = true;
  // The close events run while the state is still Open, so handlers can still look up controls;
  // after the change to Closed, Find throws.
  if (raiseClose) Dispatch([&] { Event_Close(); });
  for (auto& c : controls_) Dispatch([&] { c->Event_Close(); });
  // Set before the controls are told, because a Timer refuses to arm itself again once its window
  // reads as Closed.
  state_ = State::Closed;
  for (auto& c : controls_) c->WindowClosed();
  // Makes each waiting ShowModalHere return once control is back in its loop.
  for (auto* loop : impl_->modalLoops) loop->quit();
  // Floating windows shown within this one must not go down with its widget.
  if (auto* t = impl_->top.data()) {
    // Qt deletes child widgets with their parent, so these are detached first. Detaching hides
    // them, hence the second show.
    for (auto& other : Registry::Get().live) {
      auto* ot = other->TopWidget();
      if (ot && ot->parentWidget() == t) {
        bool vis = ot->isVisible();
        ot->setParent(nullptr, ot->windowFlags());
        if (vis) ot->show();
      }
    }
    t->owner = nullptr;
    t->content->owner = nullptr;
    t->hide();
    // Deferred because this may be running inside the widget's own closeEvent; deleting it at once
    // would pull it from under that call.
    t->deleteLater();
  }
  impl_->top = nullptr;
  impl_->closing = false;
  // Comes last since it gives up the registry's reference; self keeps the object alive to the end
  // of the method.
  Registry::Get().Remove(this);
}

void Window::Refresh(bool) {
  if (auto* c = ContentWidget()) c->update();
}

void Window::AcceptFileDrop(const std::string& fileType) {
  acceptedDrop_ = fileType;
  if (auto* c = ContentWidget()) c->setAcceptDrops(true);
}

void Window::OnQtActivation(bool active) {
  if (state_ != State::Open) return;
  if (active) {
    if (auto* t = impl_->top.data()) detail::SyncMenuBar(*t, *this);  // items added meanwhile
    // Keeps the registry's order in step with the window the user activates, not only with calls
    // to Show.
    Registry::Get().ToFront(shared_from_this());
    Event_Activate();
  } else {
    Event_Deactivate();
  }
}

// ---- menus ----

void Window::AddMenuHandler(const std::string& itemName, std::function<bool()> handler) {
  // Names are stored and looked up in lower case, so case does not matter, and a second handler
  // for the same name replaces the first.
  menuHandlers_[Lowercase(itemName)] = std::move(handler);
}

bool Window::HasMenuHandler(const std::string& itemName) const {
  return menuHandlers_.count(Lowercase(itemName)) > 0;
}

bool Window::HandleMenu(const std::string& itemName) {
  auto it = menuHandlers_.find(Lowercase(itemName));
  if (it == menuHandlers_.end() || !it->second) return false;
  auto self = shared_from_this();
  // Copied so that the handler stays valid if it replaces its own entry in the map while it runs.
  auto handler = it->second;
  return Dispatch([&] { return handler(); });
}

// ---- default and cancel buttons ----

// Return presses the visible default button that was flagged last, Escape
// the cancel button likewise; while that button is disabled the key does
// nothing (an earlier-flagged button is no longer the default).
void Window::PressDefaultButton() {
  std::shared_ptr<PushButton> best;
  unsigned long long bestStamp = 0;
  for (auto& c : controls_)
    if (auto b = std::dynamic_pointer_cast<PushButton>(c))
      if (b->Default() && b->Visible() && b->DefaultStamp() >= bestStamp) {
        best = b;
        bestStamp = b->DefaultStamp();
      }
  // Enabled is tested only after the choice: with an enabled button stamped 3 and a disabled one
  // stamped 5, the second is chosen and nothing is pressed.
  if (best && best->Enabled()) best->Push();
}

void Window::PressCancelButton() {
  std::shared_ptr<PushButton> best;
  unsigned long long bestStamp = 0;
  for (auto& c : controls_)
    if (auto b = std::dynamic_pointer_cast<PushButton>(c))
      if (b->Cancel() && b->Visible() && b->CancelStamp() >= bestStamp) {
        best = b;
        bestStamp = b->CancelStamp();
      }
  if (best && best->Enabled()) best->Push();
}

// ---- queries ----

std::vector<std::shared_ptr<Window>> Windows() {
  std::vector<std::shared_ptr<Window>> out;
  for (auto& w : Registry::Get().order)
    if (auto s = w.lock(); s && s->IsOpen()) out.push_back(s);
  for (auto& s : Registry::Get().live)
    if (s->IsOpen() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  return out;
}

// Modal windows are sought first, the frontmost of them winning when several are nested; otherwise
// the first visible one counts. Windows still being built are passed over.
std::shared_ptr<Window> FrontWindow() {
  // A modal window is in front while its loop runs.
  for (auto& w : Registry::Get().order)
    if (auto s = w.lock(); s && s->IsOpen() && s->IsModal()) return s;
  for (auto& w : Registry::Get().order)
    if (auto s = w.lock(); s && s->IsOpen() && s->Visible()) return s;
  return nullptr;
}

// Counts hidden windows too, as long as they are open.
int WindowCount() {
  return static_cast<int>(Windows().size());
}

}  // namespace fw
