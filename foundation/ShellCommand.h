#pragma once
// The synchronous commands the helper module runs itself (mount, the ioreg
// and diskutil pipelines, ps): one plain shell per command, as the user,
// output lines ending in CR. Tests replace the runner to feed fixed output.

#include <functional>

#include "framework/text.h"

namespace gBrambletideGlobals1 {

using CommandRunner = std::function<fw::Text(const fw::Text& command)>;

// Runs `command` in a synchronous shell and returns its whole output.
fw::Text Local_RunCommand(const fw::Text& command);
// Replaces the runner (an empty function restores the shell).
void Local_SetCommandRunner(CommandRunner runner);

}  // namespace gBrambletideGlobals1
