#include "privileged/ShellModule.h"

#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "framework/errors.h"
#include "framework/thread.h"
#include "framework/window.h"
#include "install/gInstallWindow.h"
#include "system/FolderItem.h"
#include "system/locations.h"
#include "system/shell.h"

namespace g = gBrambletideGlobals1;

namespace ShellModule {

namespace {

bool PlainPathByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '.' || c == '_' || c == '+' || c == '-';
}

fw::Text WithSlash(fw::Text path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

sys::FolderItemPtr Item(const fw::Text& path) {
  return sys::GetFolderItem(path, sys::PathMode::Native);
}

// Whether the installed copy is missing or older than the Resources copy.
// An installed copy without a Resources copy is an error, as before.
bool OutOfDate(const sys::FolderItemPtr& resources, const sys::FolderItemPtr& installed) {
  if (!installed || !installed->Exists()) return true;
  auto theirs = installed->ModificationDate();
  auto ours = resources ? resources->ModificationDate() : std::nullopt;
  if (!ours) throw fw::NilObjectException("no Resources copy to compare with");
  return !theirs || *ours > *theirs;
}

bool Running(const fw::Text& name) {
  sys::Shell ps;
  ps.Execute("ps axww|grep " + g::Str_EscapeChars(name) + "|grep -v grep");
  return !ps.Result().empty();
}

// Starts each listed program of `folder` that is not running yet, on a shell
// of its own kept in the shared list (applications, "*.app", are skipped).
void StartPrograms(const std::vector<fw::Text>& names, const fw::Text& folder) {
  for (const auto& name : names) {
    if (!Running(name) && !fw::EndsWith(name, ".app")) {
      auto shell = std::make_shared<sys::Shell>();
      shell->SetMode(2);
      shell->Execute(g::Str_EscapeChars(folder + name));
      g::daemons.push_back(shell);
    }
    fw::YieldToScheduler();
  }
}

}  // namespace

fw::Text Global_ShellPath(const fw::Text& path) {
  for (char c : path)
    if (!PlainPathByte(c)) return g::Str_EscapeChars(path);
  return path;
}

void Global_SetSudoStrings() {
  const fw::Text tools = WithSlash(sys::LocationPath(sys::Location::ToolFolder));
  g::gCDBuild = false;
  g::gSudo = "sudo ";
  g::gSudoKill = " ; sudo -k ; exit";
  g::gCLIRoot = "nice -n -10 " + Global_ShellPath(tools);
  gCLIPath = tools;
  if (sys::IsBootDisc()) {
    // Already root: the tools run from the application's own Resources folder.
    const fw::Text own = WithSlash(sys::LocationPath(sys::Location::Resources));
    g::gCDBuild = true;
    g::gSudo = "";
    g::gSudoKill = " ; exit";
    g::gCLIRoot = Global_ShellPath(own);
    gCLIPath = own;
  }
  if (Application_SetCLIPaths) Application_SetCLIPaths();
}

void Global_CheckInstalls() {
  fw::CatchAll([] {
    Global_SetSudoStrings();
    if (!g::gDoQuit) {
      auto resources = g::FS_GetResourcesFolder();
      const fw::Text daemonFolder =
          sys::LocationPath(sys::Location::ApplicationSupport) + "/Brambletide/";
      const std::pair<const std::vector<fw::Text>*, fw::Text> lists[] = {
          {&g::gInstallCLI, gCLIPath},
          {&g::gInstallStartup, "/Library/Startupitems/"},
          {&g::gInstallLaunchDaemon, "/Library/LaunchDaemons/"},
          {&g::gInstallDaemon, daemonFolder},
          {&g::gInstallKext, "/System/Library/Extensions/"},
      };
      for (const auto& [list, folder] : lists) {
        for (const auto& name : *list) {
          auto ours = resources ? resources->Child(name) : nullptr;
          if (OutOfDate(ours, Item(folder + name))) g::gFirstRun = true;
          fw::YieldToScheduler();
        }
      }
      // The settings file goes with the tools (the scanner reads its key
      // beside itself), so a newer one calls for an install too.
      if (!g::gInstallCLI.empty() && resources) {
        auto settings = resources->Child("installation.conf");
        if (settings && settings->Exists() &&
            OutOfDate(settings, Item(gCLIPath + "installation.conf")))
          g::gFirstRun = true;
      }
      const bool installs = !g::gInstallCLI.empty() || !g::gInstallDaemon.empty() ||
                            !g::gInstallApp.empty() || !g::gInstallKext.empty();
      if (g::gFirstRun && !g::gCDBuild && installs) {
        bool success = false;
        if (InstallWindowHook) {
          success = InstallWindowHook();
        } else {
          auto window = fw::New<gInstallWindow>();
          success = window->success;
        }
        if (!success) g::gDoQuit = true;
      }
      if (!g::gDoQuit) {
        StartPrograms(g::gInstallDaemon, daemonFolder);
        StartPrograms(g::gInstallApp, sys::LocationPath(sys::Location::Applications) + "/");
        if (!g::gInstallKext.empty()) {
          kextloader = std::make_shared<gAuthenticatedShell>();
          for (const auto& name : g::gInstallKext) {
            kextloader->commandslist.push_back(g::gSudo + " kextload /System/Library/Extensions/" +
                                               name);
            fw::YieldToScheduler();
          }
          kextloader->Initialise();
        }
      }
    }
    if (!g::gCDBuild &&
        (!g::gInstallCLI.empty() || !g::gInstallDaemon.empty() || !g::gInstallKext.empty())) {
      gCheckAuth = std::make_shared<gAuthenticatedShell>();
      gCheckAuth->Initialise();
    }
  });
}

}  // namespace ShellModule
