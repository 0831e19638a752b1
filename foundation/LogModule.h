#pragma once
// The diagnostic log: one stamped line per call, to the log window while
// gLogToScreen is on and appended to the file logfilestream while it is set
// (both in gBrambletideGlobals1); otherwise nothing.

#include "framework/text.h"

namespace LogModule {

// Writes "<long date> <long time> - <message>".
void Application_Log(const fw::Text& message);

// The line Application_Log writes for a message at this moment.
fw::Text Local_LogLine(const fw::Text& message);

}  // namespace LogModule
