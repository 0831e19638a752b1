#include "support/staged_bundle.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace sudotest {
namespace {

// Hard links of `from` (a file or a folder tree) at `to`, or copies where
// links cannot be made (another file system).
void LinkOrCopy(const fs::path& from, const fs::path& to) {
  const auto links = fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                     fs::copy_options::create_hard_links;
  std::error_code ec;
  fs::copy(from, to, links, ec);
  if (!ec) return;
  fs::remove_all(to, ec);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// Folders 0755; files readable by all, and runnable by all where their
// owner may run them. Group and others never get write access.
void OpenToEveryone(const fs::path& top) {
  fs::permissions(top, fs::perms(0755));
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    if (e.is_symlink()) continue;
    if (e.is_directory()) {
      fs::permissions(e.path(), fs::perms(0755));
      continue;
    }
    const auto p = e.status().permissions();
    const bool runnable = (p & fs::perms::owner_exec) != fs::perms::none;
    const auto wanted = fs::perms(runnable ? 0755 : 0644);
    if ((p & fs::perms(07777)) != wanted) fs::permissions(e.path(), wanted);
  }
}

// Stages of earlier test processes that ended without removing theirs
// (killed at a time-out): /tmp/glm-stage-<pid>-XXXXXX.
void RemoveLeftoverStages() {
  std::error_code ec;
  for (auto it = fs::directory_iterator("/tmp", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename();
    if (name.rfind("glm-stage-", 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + 10, nullptr, 10);
    if (pid <= 0 || pid == getpid()) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
    std::error_code removed;
    fs::remove_all(it->path(), removed);
  }
}

}  // namespace

StagedBundle::StagedBundle(const fs::path& program, const fs::path& resources) {
  RemoveLeftoverStages();
  std::string tmpl = "/tmp/glm-stage-" + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    error_ = "mkdtemp failed";
    return;
  }
  stage_ = tmpl.c_str();
  const fs::path contents = stage_ / "Gleanmaster.app/Contents";
  resources_ = contents / "Resources";
  try {
    fs::create_directories(contents / "MacOS");
    if (!resources.empty()) LinkOrCopy(resources, resources_);
    if (!program.empty()) {
      program_ = contents / "MacOS" / program.filename();
      LinkOrCopy(program, program_);
    }
    OpenToEveryone(stage_);
  } catch (const std::exception& e) {
    error_ = std::string("staging failed: ") + e.what();
  }
}

StagedBundle::~StagedBundle() {
  std::error_code ec;
  if (!stage_.empty()) fs::remove_all(stage_, ec);
}

}  // namespace sudotest
