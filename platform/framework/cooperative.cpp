#include "cooperative.h"

#include <QCoreApplication>
#include <QThread>

namespace fw {

bool InFiber() { return false; }

void YieldToFramework() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void WaitUntil(const std::function<bool()>& done) {
  while (!done()) {
    if (QCoreApplication::instance())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    else
      QThread::msleep(1);
  }
}

}  // namespace fw
