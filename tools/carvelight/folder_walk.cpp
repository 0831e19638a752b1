/*
 * Visits the regular files under a folder depth first, opening each entry relative to its parent's
 * descriptor and not by full path. Walk lists and sorts one folder, then recurses into subfolders
 * and passes files to `visit`; a false from `visit` unwinds all levels.
 */
#include "carvelight/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace carve {
namespace {

constexpr int kMaxDepth = 128;

bool Printable(const std::string& name) {
  for (char c : name) {
    // Through unsigned char, so that UTF-8 bytes from 128 up do not turn negative and count as
    // control bytes.
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return false;
  }
  return true;
}

// Returns false only when `visit` asked to stop; a folder that cannot be listed counts as walked.
bool Walk(int dirfd, const std::string& prefix, int depth,
          const std::function<bool(const std::string&, int, std::uint64_t)>& visit,
          const std::function<void(const std::string&)>& skipped) {
  // closedir closes the descriptor it was given, and dirfd is still needed for the openat calls
  // below.
  int dupfd = ::dup(dirfd);
  if (dupfd < 0) return true;
  DIR* dir = ::fdopendir(dupfd);
  if (!dir) {
    ::close(dupfd);
    return true;
  }
  // Reading all names first allows sorting and closes the listing before recursing, so each level
  // holds one descriptor open.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = prefix + name;
    if (!Printable(name)) {
      skipped("a file name holds control bytes under " + prefix);
      continue;
    }
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth >= kMaxDepth) {
        skipped(path + ": folders nested too deep");
        continue;
      }
      int sub = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      bool go = Walk(sub, path + "/", depth + 1, visit, skipped);
      ::close(sub);
      if (!go) return false;
    } else if (S_ISREG(st.st_mode)) {
      // The entry may have been replaced since fstatat: O_NONBLOCK keeps the open from hanging on
      // a pipe, and the fstat below checks what was really opened.
      int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        skipped(path + ": " + std::strerror(errno));
        continue;
      }
      struct stat fst {};
      if (::fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
        ::close(fd);
        continue;
      }
      // `visit` owns fd from here, even when it returns false, so it is not closed here.
      if (!visit(path, fd, static_cast<std::uint64_t>(fst.st_size))) return false;
    }
  }
  return true;
}

}  // namespace

bool WalkFolder(
    const std::string& root,
    const std::function<bool(const std::string& path, int fd, std::uint64_t size)>& visit,
    const std::function<void(const std::string& why)>& skipped) {
  // No O_NOFOLLOW here: the root itself may be a link, unlike the entries below it.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    skipped(root + ": " + std::strerror(errno));
    return false;
  }
  std::string prefix = root;
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  bool go = Walk(fd, prefix, 0, visit, skipped);
  ::close(fd);
  return go;
}

}  // namespace carve
