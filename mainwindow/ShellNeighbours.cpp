/*
 * Fills two callback slots in Neighbours, so that code there can show the shared Window1 and
 * remove previews.
 */
#include "mainwindow/ShellNeighbours.h"

#include "app/Neighbours.h"
#include "mainwindow/Window1.h"
#include "scan/DriveRetroveFunctions.h"

void ConnectShellNeighbours() {
  Neighbours::MainWindowOpener = [] {
    auto w = fw::Instance<Window1>();
    w->Show();
    return std::static_pointer_cast<fw::Window>(w);
  };
  Neighbours::PreviewRemover = DriveRetroveFunctions::Retrove_RemovePreview;
}
