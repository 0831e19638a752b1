#pragma once
// The start-up sequence proper, run by the application's Open event.

namespace gBrambletideGlobals1 {

// In order: the separator texts, the shared byte-string object, the About
// caption, the preferences read, the splash window, the install check, the
// web version check and the preferences write. When the install check's
// sudo strings and tool paths were not set (a step failed), the program
// cannot run its tools safely: gDoQuit is set and the user is told.
void Global_Initialise();

}  // namespace gBrambletideGlobals1
