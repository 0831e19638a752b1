// Titlemender: rebuilds the names of the files in the folder that "path.txt"
// names, from their content; launched again, it takes the folder named then;
// quits on the quit message. Started with "--names", it is the child that
// reads the names.
#include <QApplication>
#include <cstring>
#include <utility>

#include "TitlemenderWindow.h"
#include "handoff_file.h"
#include "helper_run.h"
#include "system/appleevent.h"

using helperapp::Trace;

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], titlemender::kNameWorkerOption) == 0)
    return titlemender::NameWorkerMain();
  QApplication app(argc, argv);
  helperapp::HelperRun run("TmnD");
  if (run.HandedOff()) return 0;
  TitlemenderWindow window;
  window.SetNameWorker(QCoreApplication::applicationFilePath().toStdString());
  window.onRenamed = [](const std::string& from, const std::string& to) {
    Trace(QString::fromStdString("renamed " + from + " -> " + to));
  };
  window.onFinished = [](const titlemender::RenameSummary& s) {
    Trace(QString("done renamed=%1 unnamed=%2 failed=%3")
              .arg(s.renamed)
              .arg(s.unnamed)
              .arg(s.failed));
  };
  bool placed = false;
  return run.Exec(app, [&] {
    const auto path = helperapp::ReadHandOffPath(sys::PrivateRuntimeFolder());
    Trace(QString::fromStdString("folder " + path.value_or("")));
    if (path)
      window.Start(*path);
    else
      window.ShowNothing();
    if (!std::exchange(placed, true)) helperapp::PlaceOnScreen(window);
    window.show();
    window.raise();
  });
}
