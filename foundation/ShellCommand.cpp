#include "foundation/ShellCommand.h"

#include <utility>

#include "system/shell.h"

namespace gBrambletideGlobals1 {
namespace {

CommandRunner& Runner() {
  static CommandRunner runner;
  return runner;
}

}  // namespace

fw::Text Local_RunCommand(const fw::Text& command) {
  if (Runner()) return Runner()(command);
  sys::Shell shell;
  shell.Execute(command);
  return shell.Result();
}

void Local_SetCommandRunner(CommandRunner runner) {
  Runner() = std::move(runner);
}

}  // namespace gBrambletideGlobals1
