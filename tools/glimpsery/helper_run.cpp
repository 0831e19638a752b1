#include "helper_run.h"

#include <QApplication>
#include <QFile>
#include <cstdlib>

#include "system/appleevent.h"

namespace helperapp {

void Trace(const QString& line) {
  const char* file = std::getenv("GLM_HELPER_TRACE");
  if (!file || !*file) return;
  QFile out(QString::fromLocal8Bit(file));
  if (out.open(QIODevice::Append | QIODevice::Text)) out.write((line + "\n").toUtf8());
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
