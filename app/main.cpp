// Process entry: reads no arguments and no environment of its own; the
// neighbours above the shell's library are tied in here.
#include "app/Main.h"

#include "mainwindow/ShellNeighbours.h"

int main(int argc, char** argv) {
  ConnectShellNeighbours();
  return ProcessEntry(argc, argv);
}
