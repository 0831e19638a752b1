#include "foundation/LogModule.h"

#include "foundation/LogWindow.h"
#include "foundation/SharedGlobals.h"
#include "framework/date.h"
#include "framework/errors.h"
#include "system/TextOutputStream.h"

namespace LogModule {

fw::Text Local_LogLine(const fw::Text& message) {
  const fw::Date now;
  return now.LongDate() + " " + now.LongTime() + " - " + message;
}

void Application_Log(const fw::Text& message) {
  namespace g = gBrambletideGlobals1;
  fw::CatchAll([&] {
    const fw::Text line = Local_LogLine(message);
    if (g::gLogToScreen) fw::Instance<LogWindow>()->AppendLine(line);
    // Opened and closed per line; a file that cannot be opened loses the line.
    if (const sys::FolderItemPtr file = g::logfilestream) {
      if (const auto stream = file->AppendToTextFile()) {
        stream->WriteLine(line);
        stream->Close();
      }
    }
  });
}

}  // namespace LogModule
