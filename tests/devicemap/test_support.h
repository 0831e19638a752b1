#pragma once
// Temporary folders, environment, images and shells for the device map tests.

#include <sys/types.h>

#include <string>
#include <vector>

#include "../support/scoped_env.h"

namespace devmaptest {

// A fresh folder under /tmp, removed (recursively) at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Gives `dir` to `user` (root only) and makes the user's runtime folder in it,
// "<dir>/run" with mode 0700, into *runtime; false when a step fails.
bool HandToUser(const TempDir& dir, uid_t user, std::string* runtime);

using testsupport::ScopedEnv;

// A private runtime folder and the stand-in commands first on PATH.
class CommandEnvironment {
 public:
  CommandEnvironment();
  std::string folder() const;  // the device folder
  const std::string& base() const { return dir_.path(); }

 private:
  TempDir dir_;
  ScopedEnv xdg_;
  ScopedEnv path_;
  ScopedEnv fixture_;
};

struct ShellResult {
  std::string out;  // stdout and stderr, line ends as carriage returns
  int status = -1;
};
// Runs `bash -c text` as the application's synchronous shell does.
ShellResult Shell(const std::string& text);
// Runs a program (no shell); true when it exits 0.
bool RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// The shell-escaped form of a path: $'...' with every byte but "/" in octal.
std::string EscapeChars(const std::string& text);

// Images: an MBR disk with one FAT32 partition (40 MiB), a bare FAT16 volume
// (20 MiB), and a GPT disk of ten 2 MiB partitions, the first typed HFS and
// the last 20 MiB holding FAT16.
bool MakeMbrFat32(const std::string& path);
bool MakeBareFat16(const std::string& path);
bool MakeGptTen(const std::string& path);
bool MakeBareExt4(const std::string& path);
// A 2 MiB volume with just an HFS+ volume header (enough to be recognised).
bool MakeBareHfsPlus(const std::string& path);
// A disk of `mib` MiB with an Apple partition map: the map itself, then an
// Apple_HFS partition of `mib` - 2 MiB holding such a header.
bool MakeApmHfs(const std::string& path, unsigned mib = 4);

}  // namespace devmaptest
