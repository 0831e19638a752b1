#pragma once
// The process entry and Main.

// The framework's start-up, the module initialisers, Main, the module
// finalisers and the framework's exit; returns the exit status.
int ProcessEntry(int argc, char** argv);

// The file types, the application object with its menu bar, the menu
// commands, then the event loop; returns the loop's exit status once the
// application has quit.
int Main();

void _InitFileTypes();

// Module initialisers and finalisers (process start and end).
void Local_ModuleInitialisers();
void Local_ModuleFinalisers();
