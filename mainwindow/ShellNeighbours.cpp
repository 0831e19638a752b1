#include "mainwindow/ShellNeighbours.h"

#include "app/Neighbours.h"
#include "mainwindow/Window1.h"
#include "scan/DriveRetroveFunctions.h"

void ConnectShellNeighbours() {
  Neighbours::MainWindowHook = [] {
    auto w = fw::Instance<Window1>();
    w->Show();
    return std::static_pointer_cast<fw::Window>(w);
  };
  Neighbours::RemovePreviewHook = DriveRetroveFunctions::Retrove_RemovePreview;
}
