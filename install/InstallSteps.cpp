/*
 * Runs the user's half of an install or uninstall at once and writes the root half as command
 * lines for a queue that the caller runs. StageInstall and UnstageUninstall walk the install lists
 * by family and return a Staged record; QueueInstall and QueueUninstall turn that record into
 * lines. The user half must therefore come first, as it supplies the tool names, the staging path
 * and the processes to kill. The staging copies have to stay in place until the queued lines have
 * run, because the root lines of an install copy from there.
 */
#include "install/InstallSteps.h"

#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "framework/date.h"
#include "framework/random.h"
#include "framework/thread.h"
#include "install/InstallSupport.h"
#include "privileged/ShellModule.h"
#include "system/appleevent.h"
#include "system/locations.h"

namespace g = gBrambletideGlobals1;
namespace S = InstallSupport;
using ShellModule::InstallFamily;
using ShellModule::InstallList;

namespace InstallSteps {

namespace {

// Renames the entry (unless `name` is empty) and moves it to the Trash.
void Trash(const sys::FolderItemPtr& entry, const Text& name) {
  // Renamed before the move, so that it reaches the Trash under the new name, where an entry with
  // the old one may already lie.
  if (!name.empty()) entry->SetName(name);
  entry->MoveFileTo(sys::SpecialFolder(sys::Location::Trash));
}

// The seconds since 1904 in the mask.
Text Seconds(const char* mask) {
  return g::Str_Num(fw::Date().TotalSeconds(), mask);
}

// Stops a program of ours: one with a signature is asked to quit (when
// `ask`); one without is looked up by name, and its process number is
// returned for a root kill (0: none found).
long Stop(const Text& name, const Text& code, bool ask) {
  // A program with a signature gives 0 even when it is not asked, so the callers never queue a
  // kill for it.
  if (!code.empty()) {
    if (ask) sys::SendAppleEvent("aevt", "quit", code);
    return 0;
  }
  // ps puts the process number first on its line, and "ww" keeps long command lines from being cut
  // before the name. The second grep drops the line of the search itself, which contains the name
  // as well.
  return fw::LeadingProcessNumber(
      S::RunAsUser("ps xww|grep " + S::ShellPath(name) + "|grep -v grep"));
}

void QueueKills(const Staged& staged, std::vector<Text>& queue) {
  for (const long pid : staged.kills)
    queue.push_back(g::gSudo + "kill " + g::Str_Num(static_cast<double>(pid), "#"));
}

// ---- install ----

void StageTools(const sys::FolderItemPtr& resources, const sys::FolderItemPtr& staging,
                const std::vector<Text>& items) {
  fw::Random random;
  for (const auto& n : items) {
    // The old copy has to leave its name free before the new one is copied in. What the delete
    // leaves behind goes to the Trash under a random number.
    if (S::Holds(staging, n)) staging->Child(n)->Delete();
    auto source = resources->Child(n);
    // A folder survives the single delete.
    if (S::Holds(staging, n))
      Trash(staging->Child(n), g::Str_Num(static_cast<double>(random.InRange(0, 9999)), "#"));
    if (source && source->Exists()) g::FS_CopyFolder(source, staging);
    fw::YieldToScheduler();
  }
}

void RestageUserDaemons(const sys::FolderItemPtr& resources, const sys::FolderItemPtr& staging,
                        const InstallList& list, std::vector<long>& kills) {
  for (std::size_t i = 0; i < list.items->size(); ++i) {
    const Text& n = (*list.items)[i];
    // The daemon of an earlier install, which may be running.
    if (S::Holds(staging, n)) {
      // With gDoQuit set no quit request is sent, but a daemon without a signature is still looked
      // up and noted for the kill.
      if (const long pid = Stop(n, ShellModule::Global_InstallCode(list, i), !g::gDoQuit))
        kills.push_back(pid);
      // The number of seconds behind the name tells this copy from one discarded by an earlier
      // install.
      Trash(staging->Child(n), n + Seconds("0000000"));
    }
    if (staging->Exists()) {
      if (auto source = resources->Child(n); source && source->Exists())
        g::FS_CopyFolder(source, staging);
      // 744 lets the owner read, write and run the copy, while others may only read it.
      S::RunAsUser("chmod -R 744 " + g::FS_FolderItemToEscapedUnixPath(staging->Child(n)));
    }
    fw::YieldToScheduler();
  }
}

void PrepareHelperApps(const sys::FolderItemPtr& resources, const InstallList& list) {
  auto applications = sys::SpecialFolder(sys::Location::Applications);
  for (std::size_t i = 0; i < list.items->size(); ++i) {
    const Text& n = (*list.items)[i];
    const Text code = ShellModule::Global_InstallCode(list, i);
    // Three conditions for the request: the application is installed, it has a signature to
    // address, and gDoQuit is not set.
    if (S::Holds(applications, n) && !code.empty() && !g::gDoQuit)
      sys::SendAppleEvent("aevt", "quit", code);
    // The mode is set on the copy in the Resources folder; this step copies nothing to the
    // Applications folder.
    S::RunAsUser("chmod -R 744 " + g::FS_FolderItemToEscapedUnixPath(resources->Child(n)));
    fw::YieldToScheduler();
  }
}

// ---- uninstall ----

// Renamed to its first five bytes and the seconds since 1904.
void TrashStamped(const sys::FolderItemPtr& entry) {
  // "Viewer.app" becomes "Viewe" followed by the seconds. A name shorter than five bytes is used
  // whole.
  Trash(entry, entry->Name().substr(0, 5) + Seconds("#"));
}

void UnstageTools(const sys::FolderItemPtr& staging, const std::vector<Text>& items) {
  for (const auto& n : items) {
    if (S::Holds(staging, n)) staging->Child(n)->Delete();
    if (S::Holds(staging, n)) TrashStamped(staging->Child(n));
    fw::YieldToScheduler();
  }
}

void RemoveUserDaemons(const sys::FolderItemPtr& staging, const InstallList& list,
                       std::vector<long>& kills) {
  for (std::size_t i = 0; i < list.items->size(); ++i) {
    const Text& n = (*list.items)[i];
    if (S::Holds(staging, n)) {
      // The quit request does not depend on gDoQuit here, unlike in RestageUserDaemons.
      if (const long pid = Stop(n, ShellModule::Global_InstallCode(list, i), true))
        kills.push_back(pid);
      // The empty text makes Trash keep the daemon's own name.
      Trash(staging->Child(n), Text());
    }
    fw::YieldToScheduler();
  }
}

void RemoveHelperApps(const InstallList& list, std::vector<long>& kills) {
  auto applications = sys::SpecialFolder(sys::Location::Applications);
  for (std::size_t i = 0; i < list.items->size(); ++i) {
    const Text& n = (*list.items)[i];
    // Done before the test for the file, so that a running copy is stopped even when the
    // Applications folder holds none.
    if (const long pid = Stop(n, ShellModule::Global_InstallCode(list, i), true))
      kills.push_back(pid);
    if (S::Holds(applications, n)) TrashStamped(applications->Child(n));
    fw::YieldToScheduler();
  }
}

}  // namespace

Staged StageInstall(const sys::FolderItemPtr& resources, const sys::FolderItemPtr& staging) {
  // `staging` is used at once and must not be null, so a caller has to test what PrepareStaging
  // returned.
  Staged staged{staging->AbsolutePath(), ShellModule::Global_ToolItems(resources, false), {}};
  // The order of the lists sets the order of the steps and thus of the process numbers in `kills`.
  // In an install only the user daemons add to them.
  for (const auto& list : ShellModule::Global_InstallLists()) {
    switch (list.family) {
      case InstallFamily::Tools:
        StageTools(resources, staging, staged.tools);
        break;
      case InstallFamily::UserDaemons:
        RestageUserDaemons(resources, staging, list, staged.kills);
        break;
      case InstallFamily::HelperApps:
        PrepareHelperApps(resources, list);
        break;
    }
  }
  return staged;
}

void QueueInstall(const Staged& staged, std::vector<Text>& queue) {
  const Text& s = g::gSudo;
  const Text tools = S::ToolFolderPath();
  // mkdir -p accepts a folder that already exists, so these lines also suit a repeated install.
  queue.push_back(s + "mkdir -p " + S::ShellPath(S::ToolFolderParentPath() + "/"));
  queue.push_back(s + "mkdir -p " + S::ShellPath(tools));
  for (const auto& n : staged.tools) {
    const Text target = S::ShellPath(tools + "/" + n);
    const bool settings = fw::Equals(n, ShellModule::kSettingsFile);
    // The old item must go first: cp -R onto an existing folder would put the copy inside it, as
    // "x/x", instead of replacing it.
    queue.push_back(s + "rm -R " + target);
    queue.push_back(s + "cp -R -f " + S::ShellPath(staged.stagingPath + "/" + n) + " " + target);
    queue.push_back(s + "chown -R " + S::RootOwner() + " " + target);
    // 755 lets everyone run the item and enter its folders, with writing left to the owner; 644
    // leaves out the right to run.
    queue.push_back(s + (settings ? "chmod 644 " : "chmod -R 755 ") + target);
    fw::YieldToScheduler();
  }
  // The old processes are ended once the new files are in place and before the startup lines run.
  QueueKills(staged, queue);
  for (const auto& x : g::gInstallStartupLine) {
    queue.push_back(s + x);
    fw::YieldToScheduler();
  }
}

void QueueCloseOut(std::vector<Text>& queue) {
  for (const auto& x : g::gInstallCloseOutLine) {
    queue.push_back(g::gSudo + x);
    fw::YieldToScheduler();
  }
}

Staged UnstageUninstall(const sys::FolderItemPtr& resources, const sys::FolderItemPtr& staging) {
  // As in StageInstall, `staging` must not be null.
  Staged staged{staging->AbsolutePath(), ShellModule::Global_ToolItems(resources, true), {}};
  for (const auto& list : ShellModule::Global_InstallLists()) {
    switch (list.family) {
      case InstallFamily::Tools:
        UnstageTools(staging, staged.tools);
        break;
      case InstallFamily::UserDaemons:
        RemoveUserDaemons(staging, list, staged.kills);
        break;
      case InstallFamily::HelperApps:
        // Helper applications are taken from the Applications folder, so this step needs no
        // staging folder.
        RemoveHelperApps(list, staged.kills);
        break;
    }
  }
  return staged;
}

void QueueUninstall(const Staged& staged, std::vector<Text>& queue) {
  const Text& s = g::gSudo;
  const Text tools = S::ToolFolderPath();
  for (const auto& n : staged.tools) {
    queue.push_back(s + " rm -R " + S::ShellPath(tools + "/" + n));
    fw::YieldToScheduler();
  }
  // The folder goes too when nothing else is left in it (rmdir leaves a
  // folder that still holds anything).
  queue.push_back(s + " rmdir " + S::ShellPath(tools));
  // Removing its file does not end a running process, so the kills are still needed after the rm
  // lines.
  QueueKills(staged, queue);
  // This line has to stay last, since a line queued behind it would find the shell ended.
  // QueueCloseOut must therefore be called before this method.
  queue.push_back("echo DONE" + g::gSudoKill);
}

}  // namespace InstallSteps
