#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "framework/application.h"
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

}  // namespace fwtest
