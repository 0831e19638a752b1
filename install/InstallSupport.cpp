/*
 * Locates and creates the folders of the install procedures and builds the paths and owner for
 * their command lines. A null folder is passed on as a plain result: false from MakeFolder and
 * Holds, null from StagingFolder. PrepareStaging joins these steps and leaves its caller to test
 * for null.
 */
#include "install/InstallSupport.h"

#include <filesystem>

#include "privileged/ShellModule.h"
#include "system/locations.h"
#include "system/shell.h"

namespace InstallSupport {

sys::FolderItemPtr UserApplicationSupportFolder() {
  return sys::SpecialFolder(sys::Location::ApplicationSupport);
}

bool MakeFolder(const sys::FolderItemPtr& folder) {
  if (!folder) return false;
  if (!folder->Exists()) {
    std::error_code ec;
    // With an error code the call does not throw; success is judged by the Exists test below
    // instead.
    std::filesystem::create_directories(folder->AbsolutePath(), ec);
  }
  return folder->Exists();
}

sys::FolderItemPtr StagingFolder(const sys::FolderItemPtr& applicationSupport) {
  return applicationSupport ? applicationSupport->Child(ShellModule::kStagingFolder) : nullptr;
}

sys::FolderItemPtr PrepareStaging(const sys::FolderItemPtr& resources) {
  auto support = UserApplicationSupportFolder();
  if (!resources || !resources->Exists() || !support) return nullptr;
  MakeFolder(support);
  auto staging = StagingFolder(support);
  if (staging && !staging->Exists()) staging->CreateAsFolder();
  // Looked up again, so that the caller gets an item made after the folder was created.
  return StagingFolder(support);
}

Text ToolFolderPath() {
  // Callers append "/" and a name, so "/a/b//" is cut to "/a/b". The size test keeps a lone "/".
  Text path = sys::LocationPath(sys::Location::ToolFolder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

Text ToolFolderParentPath() {
  const Text tools = ToolFolderPath();
  const auto slash = tools.rfind('/');
  // "/a/b" gives "/a"; "/a" and a path without any slash give "/".
  if (slash == Text::npos || slash == 0) return "/";
  return tools.substr(0, slash);
}

Text ShellPath(const Text& path) {
  return ShellModule::Global_ShellPath(path);
}

Text RootOwner() {
  return "root:" + sys::AdminGroupName();
}

Text RunAsUser(const Text& command) {
  sys::Shell shell;
  shell.Execute(command);
  return shell.Result();
}

bool Holds(const sys::FolderItemPtr& folder, const Text& name) {
  auto entry = folder ? folder->Child(name) : nullptr;
  return entry && entry->Exists();
}

}  // namespace InstallSupport
