#pragma once
// Gives the application shell (app/, which this library builds on) what it
// shows and cleans up from above: the main window and the scan's removal of
// the preview files. The executable calls it before ProcessEntry.

void ConnectShellNeighbours();
