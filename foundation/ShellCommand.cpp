/*
 * Gives each command to the hook when one is set, otherwise to a shell that lives for that single
 * call.
 */
#include "foundation/ShellCommand.h"

#include <utility>

#include "system/shell.h"

namespace gBrambletideGlobals1 {
fw::Text Local_RunCommand(const fw::Text& command) {
  if (CommandRunnerHook) return CommandRunnerHook(command);
  sys::Shell shell;
  shell.Execute(command);
  return shell.Result();
}

}  // namespace gBrambletideGlobals1
