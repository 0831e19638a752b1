/*
 * Renames a folder tree in two phases. Open lists the regular files into files_ and keeps a
 * descriptor for each folder in dirs_; Step then works through that list from next_, a few files
 * per call, with RenameOne asking the namer (or ProposeBaseName) for a base name and renaming
 * inside the file's folder. Entries name their folder by index into dirs_, so those descriptors
 * stay open until the destructor. Each entry examined is counted once more, as renamed, unnamed or
 * failed.
 */
#include "renamer.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "metadata.h"

namespace titlemender {

namespace {

// Folders are held open while their files wait; this bounds the descriptors.
constexpr std::size_t kMaxFolders = 512;

// Renames without ever replacing: renameat2 with RENAME_NOREPLACE, else a
// hard link and an unlink (the link fails on an existing name).
int RenameNoReplace(int dir, const std::string& from, const std::string& to) {
  if (::syscall(SYS_renameat2, dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two errors mean that the kernel or file system lacks the call or the flag. Others,
  // EEXIST above all, are the real answer and go to the caller, which picks another name on
  // EEXIST.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
  ::unlinkat(dir, from.c_str(), 0);
  return 0;
}

}  // namespace

std::string ExtensionOf(const std::string& name) {
  const auto dot = name.rfind('.');
  // ".profile" and "notes." have no extension, while "a.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot + 1);
}

bool AlreadyNamed(const std::string& stem, const std::string& base) {
  if (stem == base) return true;
  // With base "Song", the stem "Song 2" gets through to the digit test and "Songs" does not. "Song
  // " is stopped by the size check, since all_of would accept an empty rest.
  if (stem.size() <= base.size() + 1 || stem.compare(0, base.size(), base) != 0 ||
      stem[base.size()] != ' ')
    return false;
  return std::all_of(stem.begin() + static_cast<long>(base.size()) + 1, stem.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

FolderRenamer::FolderRenamer(Namer namer) : namer_(std::move(namer)) {}

FolderRenamer::~FolderRenamer() {
  for (int fd : dirs_) ::close(fd);
}

bool FolderRenamer::Open(const std::string& folder, int maxDepth, int maxFiles) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  dirs_.push_back(fd);
  // The listing starts at index 0, so this expects a fresh object whose first descriptor is the
  // one just added.
  List(0, "", 0, maxDepth, maxFiles);
  return true;
}

void FolderRenamer::List(int dirIndex, const std::string& prefix, int depth, int maxDepth,
                         int maxFiles) {
  // closedir closes the descriptor the stream was given, so the stream gets a duplicate and the
  // one in dirs_ stays usable for openat and the renames.
  const int copy = ::fcntl(dirs_[static_cast<std::size_t>(dirIndex)], F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return;
  }
  std::vector<std::string> names, folders;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dirs_[static_cast<std::size_t>(dirIndex)], name.c_str(), &st,
                  AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    // The stat did not follow links, so a link is neither kind here and is left out, as are
    // devices and pipes.
    if (S_ISREG(st.st_mode)) names.push_back(name);
    if (S_ISDIR(st.st_mode)) folders.push_back(name);
  }
  ::closedir(d);
  // readdir promises no order; sorting makes it repeatable which of two files with the same title
  // gets the plain name and which gets " 2".
  std::sort(names.begin(), names.end());
  std::sort(folders.begin(), folders.end());
  for (const auto& n : names) {
    if (static_cast<int>(files_.size()) >= maxFiles) return;
    files_.push_back({dirIndex, n, prefix + n});
  }
  if (depth >= maxDepth) return;
  for (const auto& f : folders) {
    if (dirs_.size() >= kMaxFolders) return;
    const int sub = ::openat(dirs_[static_cast<std::size_t>(dirIndex)], f.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    // Added before the recursion, so the last index is the new folder's. The vector may move as it
    // grows, which is why folders are passed by index.
    dirs_.push_back(sub);
    List(static_cast<int>(dirs_.size()) - 1, prefix + f + "/", depth + 1, maxDepth, maxFiles);
  }
}

bool FolderRenamer::RenameOne(const Entry& e, std::string* newName) {
  const int dir = dirs_[static_cast<std::size_t>(e.dir)];
  // The entry may have changed since it was listed: O_NONBLOCK keeps a pipe put in its place from
  // blocking the open, and the fstat below then turns it away.
  const int fd = ::openat(dir, e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ++summary_.failed;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    ++summary_.failed;
    return false;
  }
  const std::optional<std::string> named =
      namer_ ? namer_(fd, e.name) : std::optional(ProposeBaseName(fd, e.name));
  ::close(fd);
  if (!named) {
    ++summary_.failed;
    return false;
  }
  const std::string& base = *named;

  const std::string ext = ExtensionOf(e.name);
  // For "photo.jpg" this is 9 - 3 - 1 = 5 bytes, "photo".
  const std::string stem = ext.empty() ? e.name : e.name.substr(0, e.name.size() - ext.size() - 1);
  if (base.empty() || AlreadyNamed(stem, base)) {
    ++summary_.unnamed;
    return false;
  }
  const std::string suffix = ext.empty() ? "" : "." + ext;
  // Tries "Title.mp3", then "Title 2.mp3" up to "Title 999.mp3". Only a taken name leads to the
  // next number; another error would most likely repeat, so it ends the search.
  for (int n = 1; n < 1000; ++n) {
    const std::string candidate = (n == 1 ? base : base + " " + std::to_string(n)) + suffix;
    const int err = RenameNoReplace(dir, e.name, candidate);
    if (err == 0) {
      *newName = candidate;
      ++summary_.renamed;
      return true;
    }
    if (err != EEXIST) break;
  }
  ++summary_.failed;
  return false;
}

std::vector<std::pair<std::string, std::string>> FolderRenamer::Step(int count) {
  std::vector<std::pair<std::string, std::string>> done;
  for (int i = 0; i < count && !Finished(); ++i) {
    // next_ moves on before the work is done, so a file that fails is not tried again.
    const Entry& e = files_[static_cast<std::size_t>(next_++)];
    ++summary_.examined;
    std::string renamed;
    if (RenameOne(e, &renamed)) {
      const auto slash = e.relative.rfind('/');
      const std::string prefix = slash == std::string::npos ? "" : e.relative.substr(0, slash + 1);
      done.emplace_back(e.relative, prefix + renamed);
    }
  }
  return done;
}

}  // namespace titlemender
