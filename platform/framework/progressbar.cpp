#include "framework/progressbar.h"

#include <QAbstractAnimation>
#include <QEvent>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>

namespace fw {
namespace {

// A busy bar animates at the style's frame rate, repainting itself and the
// window behind it. While a modal window blocks the bar's window (a
// password dialog waiting for the user) it stands still, shown empty.
class BusyBar : public QObject {
 public:
  static constexpr const char* kName = "fw-busy-bar";
  explicit BusyBar(QProgressBar* bar) : QObject(bar), bar_(bar) { setObjectName(kName); }

  void Watch() {
    QWidget* top = bar_->window();
    if (top == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = top;
    if (watched_ && watched_ != bar_) watched_->installEventFilter(this);
  }

  void Show(int maximum, int value) {
    maximum_ = maximum;
    value_ = value;
    Update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == watched_) {
      if (e->type() == QEvent::WindowBlocked && !blocked_) {
        blocked_ = true;
        Update();
      } else if (e->type() == QEvent::WindowUnblocked && blocked_) {
        blocked_ = false;
        Update();
      } else if (e->type() == QEvent::Destroy) {
        watched_ = nullptr;
      }
    }
    return false;
  }

 private:
  void Update() {
    const bool wasBusy = bar_->maximum() == 0 && bar_->minimum() == 0;
    if (maximum_ <= 0 && !blocked_) {
      bar_->setRange(0, 0);  // the style animates it
      return;
    }
    if (maximum_ <= 0) {
      bar_->setRange(0, 1);
      bar_->setValue(0);
    } else {
      bar_->setRange(0, maximum_);
      bar_->setValue(std::clamp(value_, 0, maximum_));
    }
    // The style's animation is a child of the bar; some styles stop it only
    // when they next draw a filled bar, so an empty bar would keep
    // repainting at the animation's rate for good.
    if (wasBusy)
      for (auto* a : bar_->findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly)) a->stop();
  }

  QProgressBar* bar_;
  QWidget* watched_ = nullptr;
  bool blocked_ = false;
  int maximum_ = 100;
  int value_ = 0;
};

}  // namespace

ProgressBar::ProgressBar() = default;
ProgressBar::~ProgressBar() = default;

void ProgressBar::CreateWidget(QWidget* parent) {
  auto* b = new QProgressBar(parent);
  b->setTextVisible(false);
  new BusyBar(b);  // owned by the bar
  SetWidget(b);
  Apply();
}

void ProgressBar::Apply() {
  auto* b = static_cast<QProgressBar*>(Widget());
  if (!b) return;
  auto* busy = static_cast<BusyBar*>(
      b->findChild<QObject*>(QString::fromLatin1(BusyBar::kName), Qt::FindDirectChildrenOnly));
  if (!busy) return;
  busy->Watch();
  busy->Show(maximum_, value_);
}

void ProgressBar::Maximum(int m) {
  Live();
  maximum_ = m;
  Apply();
}

void ProgressBar::Value(int v) {
  Live();
  value_ = v;
  Apply();
}

}  // namespace fw
