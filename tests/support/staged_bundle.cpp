#include "support/staged_bundle.h"

#include <stdlib.h>
#include <sys/stat.h>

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

}  // namespace

StagedBundle::StagedBundle(const fs::path& program, const fs::path& resources) {
  char tmpl[] = "/tmp/glm-stage-XXXXXX";
  if (!mkdtemp(tmpl)) {
    error_ = "mkdtemp failed";
    return;
  }
  stage_ = tmpl;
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
