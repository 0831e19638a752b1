// Process entry: reads no arguments and no environment of its own; the
// neighbours are wired here, never through the test hooks.
#include "app/Main.h"

#include "app/Neighbours.h"
#include "framework/window.h"
#include "mainwindow/Window1.h"
#include "scan/DriveRetroveFunctions.h"

int main(int argc, char** argv) {
  // The main window's library builds on the shell's, so it is tied in here.
  Neighbours::MainWindowProvider = [] {
    auto w = fw::Instance<Window1>();
    w->Show();
    return std::static_pointer_cast<fw::Window>(w);
  };
  // The scan subsystem's clean-up of the preview files at quit.
  Neighbours::RemovePreviewProvider = DriveRetroveFunctions::Retrove_RemovePreview;
  return ProcessEntry(argc, argv);
}
