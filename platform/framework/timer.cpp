#include "framework/timer.h"

#include <QTimer>

#include "framework/errors.h"
#include "framework/window.h"

namespace fw {

struct Timer::Impl {
  QTimer qt;
};

Timer::Timer() : impl_(std::make_unique<Impl>()) {
  impl_->qt.setSingleShot(true);
  QObject::connect(&impl_->qt, &QTimer::timeout, [this] { Fired(); });
}

Timer::~Timer() = default;

bool Timer::Running() const {
  return impl_->qt.isActive();
}

void Timer::Mode(int mode) {
  if (mode < 0 || mode > 2) mode = 0;
  int old = mode_;
  mode_ = mode;
  if (mode_ == 0) {
    impl_->qt.stop();
  } else if (mode_ == 1 || old != mode_ || !impl_->qt.isActive()) {
    Arm();
  }
}

void Timer::Period(int ms) {
  period_ = ms < 0 ? 0 : ms;
  if (mode_ != 0) Arm();
}

void Timer::Reset() {
  if (mode_ != 0) Arm();
}

void Timer::Arm() {
  if (Attached()) {
    auto w = Window();
    if (!w || w->GetState() == fw::Window::State::Closed ||
        w->GetState() == fw::Window::State::Abandoned) {
      mode_ = 0;
      impl_->qt.stop();
      return;
    }
  }
  impl_->qt.start(period_);
}

void Timer::WindowClosed() {
  mode_ = 0;
  impl_->qt.stop();
}

void Timer::Fired() {
  if (mode_ == 0) return;
  if (Attached()) {
    auto w = Window();
    if (!w || w->GetState() == fw::Window::State::Closed ||
        w->GetState() == fw::Window::State::Abandoned) {
      mode_ = 0;
      return;
    }
    if (w->GetState() == fw::Window::State::Building) {
      // The window's constructor is still running (in a nested loop): fire
      // once it is complete.
      impl_->qt.start(10);
      return;
    }
  }
  // An Action that waits in a nested loop (a synchronous shell, a modal
  // dialog) is not entered again by its own timer meanwhile.
  if (inAction_) {
    if (mode_ == 2) impl_->qt.start(period_);
    return;
  }
  auto self = weak_from_this().lock();  // the Action may drop the last reference
  if (mode_ == 1)
    mode_ = 0;
  else
    impl_->qt.start(period_);
  inAction_ = true;
  Dispatch([this] { Event_Action(); });
  inAction_ = false;
}

}  // namespace fw
