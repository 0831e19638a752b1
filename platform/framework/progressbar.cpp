#include "framework/progressbar.h"

#include <QAbstractAnimation>
#include <QProgressBar>

namespace fw {

ProgressBar::ProgressBar() = default;
ProgressBar::~ProgressBar() = default;

void ProgressBar::CreateWidget(QWidget* parent) {
  auto* b = new QProgressBar(parent);
  b->setTextVisible(false);
  SetWidget(b);
  Apply();
}

void ProgressBar::Apply() {
  auto* b = static_cast<QProgressBar*>(Widget());
  if (!b) return;
  if (maximum_ <= 0) {
    b->setRange(0, 0);  // Qt animates a busy bar
  } else {
    const bool wasBusy = b->maximum() == 0 && b->minimum() == 0;
    b->setRange(0, maximum_);
    b->setValue(std::clamp(value_, 0, maximum_));
    // The style's busy animation is a child of the bar; some styles stop it
    // only when they next draw a filled bar, so an empty bar would repaint
    // itself (and the window behind it) at the animation's rate for good.
    if (wasBusy)
      for (auto* a : b->findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly)) a->stop();
  }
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

void ProgressBar::Event_Open() {
  if (onOpen) onOpen(*this);
}

}  // namespace fw
