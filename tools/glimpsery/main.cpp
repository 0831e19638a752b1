// Glimpsery: shows the file that "path.txt" names; launched again, it shows
// the file named then; quits on the quit message. Started with "--render",
// it is the child that decodes one picture, page or recording.
#include <QApplication>
#include <cstring>
#include <utility>

#include "GlimpseryWindow.h"
#include "handoff_file.h"
#include "helper_run.h"
#include "render_worker.h"
#include "system/appleevent.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], glimpsery::kRenderOption) == 0)
    return glimpsery::RenderWorkerMain(argc, argv);
  QApplication app(argc, argv);
  helperapp::HelperRun run("GlmY");
  // Another copy shows the new file instead.
  if (run.HandedOff()) return 0;
  GlimpseryWindow window;
  std::string shown;
  window.onShown = [&] {
    helperapp::Trace(QString("show %1 %2")
                         .arg(static_cast<int>(window.ShownKind()))
                         .arg(QString::fromStdString(shown)));
  };
  bool placed = false;
  return run.Exec(app, [&] {
    const auto path = helperapp::ReadHandOffPath(sys::PrivateRuntimeFolder());
    shown = path.value_or("");
    if (path)
      window.ShowFile(*path);
    else
      window.ShowNothing();
    if (!std::exchange(placed, true)) helperapp::PlaceOnScreen(window);
    window.show();
    window.raise();
    window.activateWindow();
  });
}
