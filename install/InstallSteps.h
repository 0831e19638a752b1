#pragma once
// The install and uninstall procedures, each in two halves: the user-side
// steps, which run at once (staging copies, quit requests, plain shells as
// the user), and the root lines for the privileged queue, written from what
// the first half left. The user side walks ShellModule::Global_InstallLists().

#include <vector>

#include "framework/text.h"
#include "system/FolderItem.h"

namespace InstallSteps {

using fw::Text;

// What the user side leaves for the root lines.
struct Staged {
  Text stagingPath;         // the staging folder's path
  std::vector<Text> tools;  // the tool family's items
  std::vector<long> kills;  // processes of ours to end as root, in order
};

// Install, user side (`staging` from InstallSupport::PrepareStaging): a
// fresh staging copy of every tool item; each user daemon of an earlier
// install stopped, moved to the Trash and copied afresh; each open helper
// application asked to quit, and every one made runnable.
Staged StageInstall(const sys::FolderItemPtr& resources, const sys::FolderItemPtr& staging);
// Install's root lines, appended to `queue`: the tool folder and its
// parent; each tool item replaced by its staging copy, root's and runnable
// (the settings file readable); the kills; the extra lines.
void QueueInstall(const Staged& staged, std::vector<Text>& queue);

// Uninstall's close-out lines, queued before anything else.
void QueueCloseOut(std::vector<Text>& queue);
// Uninstall, user side (an existing staging folder): the staging copies
// deleted (one that survives its delete goes to the Trash), user daemons and
// helper applications stopped and moved to the Trash.
Staged UnstageUninstall(const sys::FolderItemPtr& resources, const sys::FolderItemPtr& staging);
// Uninstall's root lines: each tool item removed, the tool folder when
// nothing else is left in it, the kills, and last a line that prints DONE
// and ends the shell.
void QueueUninstall(const Staged& staged, std::vector<Text>& queue);

}  // namespace InstallSteps
