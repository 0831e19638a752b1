#pragma once
// The synchronous commands the helper module runs itself (mount, the ioreg
// and diskutil pipelines, ps): one plain shell per command, as the user,
// output lines ending in CR.

#include <functional>

#include "framework/text.h"

namespace gBrambletideGlobals1 {

using CommandRunner = std::function<fw::Text(const fw::Text& command)>;

// Runs `command` in a synchronous shell and returns its whole output.
fw::Text Local_RunCommand(const fw::Text& command);
// Tests feed fixed output here; empty: the shell.
inline CommandRunner CommandRunnerHook;

}  // namespace gBrambletideGlobals1
