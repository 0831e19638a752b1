/*
 * Drives the Qt event loop for tests, in nested loops that a single-shot timer ends. RunUntil
 * tests its condition between two-millisecond slices, so events keep flowing while it waits.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "framework/application.h"
#include "framework/services.h"
#include "framework/window.h"
#include "fw_test_support.h"

namespace fwtest {

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool RunUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!pred()) {
    // Time is up, but the last slice may have made the condition true, so it is asked once more.
    if (clock.elapsed() > timeoutMs) return pred();
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

void ResetFramework() {
  for (auto& w : fw::Windows()) w->CloseNow();
  QCoreApplication::processEvents();
  fw::detail::ResetQuitState();
}

void HoldModifiers(bool control, bool shift) {
  fw::Keyboard::TestQtModifiers =
      (control ? int(Qt::ControlModifier) : 0) | (shift ? int(Qt::ShiftModifier) : 0);
}

}  // namespace fwtest
