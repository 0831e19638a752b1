/*
 * Polls a start-up condition from Qt's event loop while a blocking main runs, beside a single-shot
 * timeout.
 */
#include "support/guarded_main.h"

#include <QCoreApplication>
#include <QTimer>

namespace testsupport {

int RunMainGuarded(const std::function<int()>& main, const std::function<bool()>& over,
                   const std::function<void()>& afterStart, int pollMs, int guardMs) {
  QTimer start;
  QObject::connect(&start, &QTimer::timeout, [&] {
    if (!over()) return;
    // Stopped before afterStart, which could otherwise be entered again if it runs an event loop
    // itself.
    start.stop();
    if (afterStart) afterStart();
  });
  start.start(pollMs);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(guardMs);
  return main();
}

}  // namespace testsupport
