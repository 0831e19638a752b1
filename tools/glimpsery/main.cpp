// Glimpsery: shows the file that "path.txt" names; launched again, it shows
// the file named then; quits on the quit message.
#include <QApplication>

#include "GlimpseryWindow.h"
#include "handoff_file.h"
#include "helper_run.h"
#include "system/appleevent.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  helperapp::HelperRun run("GlmY");
  // Another copy shows the new file instead.
  if (run.HandedOff()) return 0;
  GlimpseryWindow window;
  return run.Exec(app, [&] {
    const auto path = helperapp::ReadHandOffPath(sys::PrivateRuntimeFolder());
    if (path)
      window.ShowFile(*path);
    else
      window.ShowNothing();
    helperapp::Trace(QString("show %1 %2")
                         .arg(static_cast<int>(window.ShownKind()))
                         .arg(QString::fromStdString(path.value_or(""))));
    window.show();
    window.raise();
    window.activateWindow();
  });
}
