// Glimpsery: shows the file that "path.txt" names; launched again, it shows
// the file named then; quits on the quit message.
#include <QApplication>
#include <QFile>
#include <cstdlib>

#include "GlimpseryWindow.h"
#include "handoff_file.h"
#include "system/appleevent.h"
#include "system/helper_listener.h"

namespace {

constexpr const char* kSignature = "GlmY";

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
    // Another copy holds the signature: it shows the new file instead.
    sys::HandOffToRunningHelper(kSignature);
    Trace("handed over");
    return 0;
  }
  GlimpseryWindow window;
  auto load = [&] {
    const auto path = helperapp::ReadHandOffPath(sys::PrivateRuntimeFolder());
    if (path)
      window.ShowFile(*path);
    else
      window.ShowNothing();
    Trace(QString("show %1 %2")
              .arg(static_cast<int>(window.ShownKind()))
              .arg(QString::fromStdString(path.value_or(""))));
    window.show();
    window.raise();
    window.activateWindow();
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
