/*
 * Joins a push button control to a QPushButton: a click or a call from code ends in Push, which
 * raises Event_Action if the button is enabled. Several buttons of a window may be flagged default
 * at once, so each flagging takes a higher stamp from a shared counter and RefreshDefaultLook
 * gives the look to the highest.
 */
#include "framework/pushbutton.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "framework/control_widget.h"
#include "framework/errors.h"
#include "framework/keys.h"
#include "framework/window.h"

namespace fw {

namespace {

unsigned long long NextStamp() {
  // Counting starts at 1, so a stamp of 0 means the button was never flagged.
  static unsigned long long n = 0;
  return ++n;
}

class QtPushButton : public detail::ControlWidget<QPushButton, PushButton> {
 public:
  QtPushButton(QWidget* parent, PushButton* o) : ControlWidget(parent, o) {
    setFocusPolicy(Qt::NoFocus);  // buttons take no keyboard focus (keys.h)
    // In a dialog Qt could otherwise move the default look to another button by itself.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { RaiseEvent(&PushButton::Push); });
  }

 protected:
  void enterEvent(QEnterEvent* e) override {
    QPushButton::enterEvent(e);
    RaiseEvent(&PushButton::Event_MouseEnter);
  }
  void leaveEvent(QEvent* e) override {
    QPushButton::leaveEvent(e);
    RaiseEvent(&PushButton::Event_MouseExit);
  }
  void keyPressEvent(QKeyEvent* e) override { RouteKeyPress(e); }
};

// Only the button flagged default last looks like the default one.
void RefreshDefaultLook(QWidget* any) {
  if (!any) return;
  QtPushButton* best = nullptr;
  unsigned long long bestStamp = 0;
  const auto buttons = any->window()->findChildren<QtPushButton*>();
  for (auto* b : buttons)
    if (b->owner && b->owner->Default() && b->owner->DefaultStamp() >= bestStamp) {
      best = b;
      // With stamps 3 and 5 the second button wins; once its flag is cleared, the look returns to
      // the first.
      bestStamp = b->owner->DefaultStamp();
    }
  for (auto* b : buttons) b->setDefault(b == best);
}

}  // namespace

PushButton::PushButton() = default;
PushButton::~PushButton() = default;

void PushButton::CreateWidget(QWidget* parent) {
  auto* b = new QtPushButton(parent, this);
  b->setText(QString::fromStdString(caption_));
  SetWidget(b);
  // Default may have been set before the widget existed, when there was nothing to refresh.
  RefreshDefaultLook(b);
}

bool PushButton::OwnsKey(const QKeyEvent& e) const {
  return e.key() == Qt::Key_Space;
}

void PushButton::Caption(const std::string& c) {
  Live();
  caption_ = c;
  if (auto* b = static_cast<QPushButton*>(Widget())) b->setText(QString::fromStdString(c));
}

void PushButton::Default(bool v) {
  Live();
  default_ = v;
  if (v) defaultStamp_ = NextStamp();
  RefreshDefaultLook(Widget());
}

void PushButton::Cancel(bool v) {
  Live();
  cancel_ = v;
  if (v) cancelStamp_ = NextStamp();
}

void PushButton::Push() {
  Live();
  if (!Enabled()) return;
  // The action handler may drop the last other reference to this button.
  auto keep = shared_from_this();
  Dispatch([&] { Event_Action(); });
}

}  // namespace fw
