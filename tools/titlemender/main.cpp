// Titlemender: rebuilds the names of the files in the folder that "path.txt"
// names, from their content; launched again, it takes the folder named then;
// quits on the quit message.
#include <QApplication>
#include <QFile>
#include <cstdlib>

#include "TitlemenderWindow.h"
#include "handoff_file.h"
#include "system/appleevent.h"
#include "system/helper_listener.h"

namespace {

constexpr const char* kSignature = "TmnD";

// GLM_HELPER_TRACE names a file that receives one line per step (tests).
void Trace(const QString& line) {
  const char* file = std::getenv("GLM_HELPER_TRACE");
  if (!file || !*file) return;
  QFile out(QString::fromLocal8Bit(file));
  if (out.open(QIODevice::Append | QIODevice::Text)) out.write((line + "\n").toUtf8());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Trace(QString("started %1").arg(QCoreApplication::applicationPid()));
  sys::HelperListener listener(kSignature);
  if (!listener.Listen()) {
    sys::HandOffToRunningHelper(kSignature);
    Trace("handed over");
    return 0;
  }
  TitlemenderWindow window;
  window.onRenamed = [](const std::string& from, const std::string& to) {
    Trace(QString::fromStdString("renamed " + from + " -> " + to));
  };
  window.onFinished = [](const titlemender::RenameSummary& s) {
    Trace(QString("done renamed=%1 unnamed=%2 failed=%3")
              .arg(s.renamed)
              .arg(s.unnamed)
              .arg(s.failed));
  };
  auto load = [&] {
    const auto path = helperapp::ReadHandOffPath(sys::PrivateRuntimeFolder());
    Trace(QString::fromStdString("folder " + path.value_or("")));
    if (path)
      window.Start(*path);
    else
      window.ShowNothing();
    window.show();
    window.raise();
  };
  listener.Received = [&](const std::string& eventClass, const std::string& eventID) {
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
