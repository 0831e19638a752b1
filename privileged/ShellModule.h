#pragma once
// Start-up: the sudo strings and tool paths, the install check and the
// start-up password test.
//
// On a normal start root command lines are "sudo " + ... and the tools live
// in the installed tool folder (/opt/Brambletide/, run through
// "nice -n -10 "). Running as root is the boot-disc variant: no sudo, no
// install window, no password test, and the tool paths point at the tools in
// the application's own Resources folder, so nothing needs installing.

#include <functional>
#include <memory>

#include "framework/text.h"
#include "privileged/gAuthenticatedShell.h"

namespace ShellModule {

// The installed tools' folder, unquoted, with a trailing "/".
inline fw::Text gCLIPath;
// The start-up password test and the kernel-extension loader.
inline std::shared_ptr<gAuthenticatedShell> gCheckAuth;
inline std::shared_ptr<gAuthenticatedShell> kextloader;

// Sets gCDBuild, gSudo, gSudoKill, gCLIRoot and gCLIPath, then calls the
// product hook Application_SetCLIPaths.
void Global_SetSudoStrings();

// The whole start-up check (runs Global_SetSudoStrings first).
void Global_CheckInstalls();

// A path as a shell prefix: unchanged when it holds only letters, digits
// and "/._+-", else in the escaped $'...' form.
fw::Text Global_ShellPath(const fw::Text& path);

// Product hook, empty in this product.
inline std::function<void()> Application_SetCLIPaths;

// Opens the install window modally; returns its success (default: a
// gInstallWindow). Tests replace it.
inline std::function<bool()> InstallWindowHook;

}  // namespace ShellModule
