#pragma once
// What a throw-away account runs, staged where every account can reach it:
// the build tree may sit below a folder other users cannot enter (a mktemp
// folder, a 0700 home). The copy has the bundle's shape,
//   <stage>/Gleanmaster.app/Contents/MacOS/<program>
//   <stage>/Gleanmaster.app/Contents/Resources/...
// in a root-owned folder below /tmp that everyone may enter and read but
// nobody else may change, and is removed with the object (or by a later
// stage once its process has gone). Files are hard
// links where the file system allows it (sharing their modes with the build
// tree's), else copies.

#include <filesystem>
#include <string>

namespace sudotest {

namespace fs = std::filesystem;

class StagedBundle {
 public:
  // Stages `program` and the Resources folder `resources`, either left out
  // when empty.
  StagedBundle(const fs::path& program, const fs::path& resources);
  ~StagedBundle();
  StagedBundle(const StagedBundle&) = delete;
  StagedBundle& operator=(const StagedBundle&) = delete;

  // Whether every step worked; error() says which did not.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The staged program and Resources folder.
  fs::path Program() const { return program_; }
  fs::path Resources() const { return resources_; }

 private:
  fs::path stage_, program_, resources_;
  std::string error_;
};

}  // namespace sudotest
