#include "helper_run.h"

#include <QApplication>
#include <QFile>

#include "seams/test_variable.h"
#include "system/appleevent.h"

namespace helperapp {

void Trace(const QString& line) {
  const std::string file = seams::TestVariable("GLM_HELPER_TRACE");
  if (file.empty()) return;
  QFile out(QString::fromStdString(file));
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
