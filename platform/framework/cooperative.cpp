#include "framework/cooperative.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "framework/application.h"
#include "framework/thread.h"

namespace fw {

namespace detail {
void WaitInThread(const std::function<bool()>& done);
}

bool InFiber() {
  return Thread::Current() != nullptr;
}

void YieldToFramework() {
  if (InFiber()) {
    YieldToScheduler();
    return;
  }
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void WaitUntil(const std::function<bool()>& done) {
  if (InFiber()) {
    detail::WaitInThread(done);
    return;
  }
  if (!QCoreApplication::instance()) {
    while (!done()) QThread::msleep(1);
    return;
  }
  while (!done()) {
    // A finished quit ends every loop; nothing would make `done` true then.
    if (detail::QuitCompleted()) {
      QCoreApplication::processEvents();
      if (!done()) QThread::msleep(1);
      if (done()) return;
      continue;
    }
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done() || detail::QuitCompleted()) loop.quit();
    });
    poll.start();
    loop.exec();
  }
}

}  // namespace fw
