#include "framework/cooperative.h"

#include <QAbstractEventDispatcher>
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
    // Asked to quit once only: quitting a loop that a nested one runs inside
    // wakes the dispatcher, and asking again before every sleep would spin.
    bool quitting = false;
    auto check = [&] {
      if (quitting || !(done() || detail::QuitCompleted())) return;
      quitting = true;
      loop.quit();
    };
    // Tested whenever the loop is about to sleep (what `done` waits for
    // changes in event handling), and slowly polled for conditions that
    // change without an event.
    QMetaObject::Connection before;
    if (auto* d = QAbstractEventDispatcher::instance())
      before = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, &loop, check);
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    poll.start();
    loop.exec();
    QObject::disconnect(before);
  }
}

}  // namespace fw
