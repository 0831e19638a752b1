#include "privileged/ShellModule.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "framework/errors.h"
#include "framework/thread.h"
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

// Owned by root and writable by root alone; links never pass.
bool RootOnlyEntry(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return false;
  return st.st_uid == 0 && (st.st_mode & 022) == 0;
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

const std::array<InstallList, 3>& Global_InstallLists() {
  static const std::array<InstallList, 3> lists = {{
      // family, list, signatures, compared, started, needs root
      {InstallFamily::Tools, &g::gInstallCLI, nullptr, true, false, true},
      {InstallFamily::UserDaemons, &g::gInstallDaemon, &g::gInstallDaemonCode, true, true, true},
      {InstallFamily::HelperApps, &g::gInstallApp, &g::gInstallAppCode, false, true, false},
  }};
  return lists;
}

fw::Text Global_InstallCode(const InstallList& list, std::size_t i) {
  return list.codes && i < list.codes->size() ? (*list.codes)[i] : fw::Text();
}

std::vector<fw::Text> Global_ToolItems(const sys::FolderItemPtr& resources, bool always) {
  std::vector<fw::Text> items = g::gInstallCLI;
  if (items.empty()) return items;
  for (const auto& name : items)
    if (fw::Equals(name, kSettingsFile)) return items;
  auto settings = resources ? resources->Child(kSettingsFile) : nullptr;
  if (always || (settings && settings->Exists())) items.push_back(kSettingsFile);
  return items;
}

bool Global_RootOnly(const fw::Text& path) {
  if (!RootOnlyEntry(path)) return false;
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return true;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (!RootOnlyEntry(it->path().string())) return false;
  return !ec;
}

bool Global_FoldersAboveAreSafe(const fw::Text& path) {
  std::filesystem::path folder = std::filesystem::path(path).lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  while (folder.has_relative_path()) {
    folder = folder.parent_path();
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0) return false;
    if (st.st_mode & S_ISVTX) continue;
    if (st.st_mode & 022) return false;
    // Root may write anywhere; anyone else must not be able to write here.
    if (::geteuid() != 0 && ::access(folder.c_str(), W_OK) == 0) return false;
  }
  return true;
}

bool Global_InstalledCopyCurrent(const sys::FolderItemPtr& ours, const fw::Text& installedPath) {
  return !OutOfDate(ours, Item(installedPath)) && Global_RootOnly(installedPath);
}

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
    const auto& lists = Global_InstallLists();
    if (!g::gDoQuit) {
      auto resources = g::FS_GetResourcesFolder();
      const fw::Text daemonFolder =
          sys::LocationPath(sys::Location::ApplicationSupport) + "/" + kStagingFolder + "/";
      // Where the check finds each family's installed copies.
      auto folderOf = [&](InstallFamily family) -> fw::Text {
        if (family == InstallFamily::Tools) return gCLIPath;
        if (family == InstallFamily::UserDaemons) return daemonFolder;
        return sys::LocationPath(sys::Location::Applications) + "/";
      };
      for (const auto& list : lists) {
        if (!list.compared) continue;
        // The settings file goes with the tools (the scanner reads its key
        // beside itself), so a newer one calls for an install too.
        const auto names =
            list.family == InstallFamily::Tools ? Global_ToolItems(resources, false) : *list.items;
        const fw::Text folder = folderOf(list.family);
        for (const auto& name : names) {
          auto ours = resources ? resources->Child(name) : nullptr;
          if (OutOfDate(ours, Item(folder + name))) g::gFirstRun = true;
          fw::YieldToScheduler();
        }
      }
      if (!g::gInstallCLI.empty()) {
        // The tools run as root: a folder the user could change calls for
        // an install as well (as root they are the bundle's own).
        fw::Text tools = gCLIPath;
        while (tools.size() > 1 && tools.back() == '/') tools.pop_back();
        if (!g::gCDBuild && (!Global_RootOnly(tools) || !Global_FoldersAboveAreSafe(tools)))
          g::gFirstRun = true;
      }
      const bool installs = std::any_of(lists.begin(), lists.end(),
                                        [](const auto& list) { return !list.items->empty(); });
      if (g::gFirstRun && !g::gCDBuild && installs) {
        // Without an opener nothing can be installed.
        const bool success = InstallWindowOpener && InstallWindowOpener();
        if (!success) g::gDoQuit = true;
      }
      if (!g::gDoQuit) {
        for (const auto& list : lists)
          if (list.started) StartPrograms(*list.items, folderOf(list.family));
      }
    }
    // The password test, when installing queues root lines.
    const bool root = std::any_of(lists.begin(), lists.end(), [](const auto& list) {
      return list.needsRoot && !list.items->empty();
    });
    if (!g::gCDBuild && root) {
      gCheckAuth = std::make_shared<gAuthenticatedShell>();
      gCheckAuth->Initialise();
    }
  });
}

}  // namespace ShellModule
