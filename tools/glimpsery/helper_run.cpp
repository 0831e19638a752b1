/*
 * Runs a helper as a single copy. HandedOff comes first, because it tries to claim the signature
 * and tells whether to go on; Exec then installs the message handler, loads once and enters the
 * event loop, where later messages call the same load.
 */
#include "helper_run.h"

#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "seams/test_variable.h"
#include "system/appleevent.h"

namespace helperapp {

void Trace(const QString& line) {
  const std::string file = seams::TestVariable("GLM_HELPER_TRACE");
  if (file.empty()) return;
  QFile out(QString::fromStdString(file));
  // The file is opened and closed for each line, so a line is handed to the system before Trace
  // returns. A failed open is ignored.
  if (out.open(QIODevice::Append | QIODevice::Text)) out.write((line + "\n").toUtf8());
}

int NeededHeight(const QWidget& window) {
  const QLayout* layout = window.layout();
  if (!layout) return window.sizeHint().height();
  // Word-wrapped labels grow taller as the window narrows, so this part depends on the present
  // width.
  const int forWidth =
      layout->hasHeightForWidth() ? layout->totalHeightForWidth(window.width()) : 0;
  return std::max({forWidth, layout->totalMinimumSize().height(), window.minimumHeight()});
}

// The width is settled first because the needed height depends on it. Both are capped to the free
// screen area: a 720 x 540 window in a 1920 x 1040 area lands 600 from its left and 250 from its
// top.
void PlaceOnScreen(QWidget& window) {
  window.ensurePolished();
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect();
  int width = std::max(window.width(), window.minimumSizeHint().width());
  if (room.isValid()) width = std::min(width, room.width());
  window.resize(width, window.height());
  int height = std::max(window.height(), NeededHeight(window));
  if (room.isValid()) height = std::min(height, room.height());
  window.resize(width, height);
  if (room.isValid())
    window.move(room.x() + (room.width() - width) / 2, room.y() + (room.height() - height) / 2);
}

HelperRun::HelperRun(const char* signature) : signature_(signature), listener_(signature) {
  Trace(QString("started %1").arg(QCoreApplication::applicationPid()));
}

bool HelperRun::HandedOff() {
  if (listener_.Listen()) return false;
  sys::HandOffToRunningHelper(signature_);
  Trace("handed over");
  return true;
}

int HelperRun::Exec(QApplication& app, std::function<void()> load) {
  // Set before the first load, so that the handler is in place by the time the event loop delivers
  // messages.
  listener_.Received = [&app, load](const std::string& eventClass, const std::string& eventID) {
    if (sys::IsQuitEvent(eventClass, eventID)) {
      Trace("quit");
      app.quit();
    } else if (eventClass == sys::kCoreClass && eventID == sys::kOpenAgainID) {
      load();
    }
  };
  load();
  return app.exec();
}

}  // namespace helperapp
